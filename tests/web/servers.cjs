// Web servers of granules for the page's URL field, on 127.0.0.1, each on a
// port of its own and so of another origin than the page: nginx
// (HDFMDX_NGINX, or nginx on PATH or in /usr/sbin) serving a folder with
// Range and CORS under /granules/, the same without CORS under /no-cors/,
// a 403 under /forbidden/, a connection closed without an answer under
// /closed/ and a login page under /login/;
// and a server of faults that nginx does not make: under /short/ the
// ranges after the first come back short, under /long/ each is followed
// by 2 GiB more than asked, under /whole/ every range gets the whole
// object (a server that ignores Range), under /longwhole/ the whole object
// followed by 2 GiB, under /loop/ a redirect to itself, under /unpinned/
// the object's bytes and ETag change after the first range, If-Range
// ignored, under /changing/ the object's
// ETag changes after the first range (and a request If-Range the old one
// gets the whole object, as from any server). Each is stopped by its process id or
// its own close.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const http = require('http');
const net = require('net');
const path = require('path');

const CORS = {
  'access-control-allow-origin': '*',
  'access-control-allow-headers': 'Range',
  'access-control-expose-headers': 'Content-Range, ETag, Content-Length',
};

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.on('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

function findNginx() {
  if (process.env.HDFMDX_NGINX) return process.env.HDFMDX_NGINX;
  for (const dir of [...(process.env.PATH || '').split(':'), '/usr/sbin']) {
    const candidate = path.join(dir, 'nginx');
    if (fs.existsSync(candidate)) return candidate;
  }
  throw new Error('no nginx on PATH or in /usr/sbin; install nginx-light or set HDFMDX_NGINX');
}

async function startNginx(folder, work) {
  const port = await freePort();
  const prefix = path.join(work, 'nginx');
  fs.mkdirSync(path.join(prefix, 'temp'), { recursive: true });
  const cors = Object.entries(CORS).map(([name, value]) => `add_header ${name} "${value}" always;`).join(' ');
  const config = path.join(prefix, 'nginx.conf');
  // One process, as the user who runs the test: workers that root's
  // nginx would run as nobody could not read a folder only its user may.
  fs.writeFileSync(config, `daemon off;
master_process off;
pid ${prefix}/nginx.pid;
error_log ${prefix}/error.log;
events { worker_connections 64; }
http {
  access_log ${prefix}/access.log;
  client_body_temp_path ${prefix}/temp/body;
  proxy_temp_path ${prefix}/temp/proxy;
  fastcgi_temp_path ${prefix}/temp/fastcgi;
  uwsgi_temp_path ${prefix}/temp/uwsgi;
  scgi_temp_path ${prefix}/temp/scgi;
  default_type application/octet-stream;
  server {
    listen 127.0.0.1:${port};
    location /granules/ {
      alias ${folder}/;
      if ($request_method = OPTIONS) { ${cors} return 204; }
      ${cors}
    }
    location /no-cors/ { alias ${folder}/; }
    location /forbidden/ { ${cors} return 403; }
    location /closed/ { return 444; }
    location /login/ { ${cors} default_type text/html; return 200 "<!doctype html><title>Log in</title>"; }
  }
}
`);
  const child = spawn(findNginx(), ['-p', prefix, '-e', path.join(prefix, 'error.log'), '-c', config], {
    stdio: ['ignore', 'inherit', 'inherit'],
    // nginx takes sockets to listen on from its own variable NGINX.
    env: Object.fromEntries(Object.entries(process.env).filter(([name]) => name !== 'NGINX')),
  });
  await new Promise((resolve, reject) => {
    const started = Date.now();
    const poll = () => {
      const socket = net.connect(port, '127.0.0.1', () => { socket.end(); resolve(); });
      socket.on('error', () => {
        if (child.exitCode !== null || Date.now() - started > 10000) reject(new Error('nginx did not start: ' + config));
        else setTimeout(poll, 50);
      });
    };
    poll();
  });
  return { origin: `http://127.0.0.1:${port}`, stop: () => process.kill(child.pid, 'SIGTERM') };
}

function startFaults(folder) {
  const asked = new Map(); // path -> ranges answered
  const server = http.createServer((request, response) => {
    if (request.method === 'OPTIONS') {
      response.writeHead(204, CORS).end();
      return;
    }
    const [, fault, name] = /^\/(short|changing|unpinned|long|whole|longwhole|loop)\/([^/]+)$/.exec(new URL(request.url, 'http://x').pathname) || [];
    const file = name && path.join(folder, decodeURIComponent(name));
    if (!file || !fs.existsSync(file)) {
      response.writeHead(404, CORS).end();
      return;
    }
    if (fault === 'loop') {
      response.writeHead(301, { ...CORS, location: request.url }).end();
      return;
    }
    const bytes = fs.readFileSync(file);
    const [, from, to] = /^bytes=(\d+)-(\d+)$/.exec(request.headers.range || '') || [];
    const first = Number(from || 0);
    const last = Math.min(Number(to || bytes.length - 1), bytes.length - 1);
    const n = (asked.get(request.url) || 0) + 1;
    asked.set(request.url, n);
    const etag = (fault === 'changing' || fault === 'unpinned') && n > 1 ? '"changed"' : '"first"';
    if (fault === 'unpinned' && n > 1) bytes.write(bytes.toString('latin1').replace(/2008/g, '2009'), 'latin1');
    // Under /unpinned/ the server ignores If-Range too.
    if (fault === 'whole' || (fault !== 'unpinned' && request.headers['if-range'] && request.headers['if-range'] !== etag)) {
      response.writeHead(200, { ...CORS, etag, 'content-length': bytes.length });
      response.end(bytes);
      return;
    }
    let body = bytes.subarray(first, last + 1);
    if (fault === 'short' && n > 1) body = body.subarray(0, body.length >> 1);
    // Under /long/, each range is followed by 2 GiB more than asked; under
    // /longwhole/, the whole object.
    const more = fault === 'long' || fault === 'longwhole' ? 2 ** 31 : 0;
    if (fault === 'longwhole') {
      body = bytes;
      response.writeHead(200, { ...CORS, etag, 'content-length': body.length + more });
    } else {
      response.writeHead(206, { ...CORS, 'content-range': `bytes ${first}-${last}/${bytes.length}`, etag,
        'content-length': body.length + more });
    }
    if (!more) {
      response.end(body);
      return;
    }
    response.write(body);
    const zeros = Buffer.alloc(1 << 20);
    let sent = 0;
    const pour = () => {
      while (sent < more && !response.destroyed) {
        sent += zeros.length;
        if (!response.write(zeros)) return response.once('drain', pour);
      }
      return response.end();
    };
    response.on('close', () => { sent = more; });
    pour();
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () =>
    resolve({ origin: `http://127.0.0.1:${server.address().port}`, stop: () => server.close() })));
}

module.exports = { startNginx, startFaults };
