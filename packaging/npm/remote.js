// Granules on a web server for the npm package's hdfmdx-json: a FILE that
// is an http:// or https:// URL (and no local file) is read by Range
// requests that Node's fetch makes, in blocks of 1 MiB (at most 32 held),
// with the page's rules for what the server answers (ranges.js: the object
// pinned by its length and ETag, three tries, a short or changed answer an
// error). The WebAssembly program reads through Node's fs, so the URL's
// name is given a file of its own there; fetch runs in a worker thread and
// this thread waits for each answer, as the program reads in place. A
// failed range ends the run with the FILE's error line of kind remote,
// never a granule without metadata; with several FILEs, each runs on its
// own, so that the others still get their lines, as many at once as there
// are CPUs, their lines in the order of the FILEs.
'use strict';
const fs = require('fs');
const os = require('os');
const { MessageChannel, Worker, receiveMessageOnPort } = require('worker_threads');
const { openRemote, blockReader, RangeFailure } = require('./ranges.js');

const BLOCK = 1 << 20;
const BLOCKS_HELD = 32;
const TIMEOUT = 30000;
const ANSWERS = require('./answers.json');
const WHOLE = ANSWERS.whole.most;
const NO_ANSWER = ' (is the server up, and the URL right?)';

const FETCHER = `
const { workerData } = require('worker_threads');
const { port, flag } = workerData;
const done = new Int32Array(flag);
port.on('message', async ({ url, first, last }) => {
  let reply;
  try {
    const response = await fetch(url, { headers: { Range: 'bytes=' + first + '-' + last, 'Accept-Encoding': 'identity' },
      signal: AbortSignal.timeout(${TIMEOUT}) });
    // No more of a range's body is read than the range and a byte, which
    // tells a longer one: a server that sends gigabytes (or inflates to
    // them) for a small range takes no more memory than what was asked;
    // nor more of a whole object than the bound of answers.json.
    const most = response.status === 206 ? last - first + 2 : ${WHOLE} + 1;
    const chunks = [];
    let size = 0;
    for await (const chunk of response.body || []) {
      chunks.push(chunk.subarray(0, Math.min(chunk.length, most - size)));
      size += chunks[chunks.length - 1].length;
      if (size >= most) break;
    }
    const bytes = new Uint8Array(size);
    chunks.reduce((at, chunk) => { bytes.set(chunk, at); return at + chunk.length; }, 0);
    reply = { status: response.status, range: response.headers.get('content-range'),
      etag: response.headers.get('etag'), type: response.headers.get('content-type'), bytes: bytes.buffer };
  } catch (error) {
    const why = String((error.cause && error.cause.message) || error.message || error);
    // Node's fetch follows 20 redirects, then says so in these words.
    reply = { error: why, redirects: why === 'redirect count exceeded' };
  }
  port.postMessage(reply, reply.bytes ? [reply.bytes] : []);
  Atomics.store(done, 0, 1);
  Atomics.notify(done, 0);
});
`;

// One Range request, answered before it returns.
function syncFetcher() {
  const { port1, port2 } = new MessageChannel();
  const flag = new SharedArrayBuffer(4);
  const done = new Int32Array(flag);
  // The worker's streams are its own (it writes nothing): piped to this
  // thread's, they would open the standard output as a stream, which for
  // a pipe makes it non-blocking, and the program's writes of more than
  // the pipe holds would fail.
  const worker = new Worker(FETCHER, {
    eval: true, workerData: { port: port2, flag }, transferList: [port2], stdout: true, stderr: true,
  });
  worker.unref();
  port1.unref();
  return (url, first, last) => {
    Atomics.store(done, 0, 0);
    port1.postMessage({ url, first, last });
    if (Atomics.wait(done, 0, 0, TIMEOUT + 5000) === 'timed-out') throw new Error('no answer within 35 s');
    const { message } = receiveMessageOnPort(port1);
    if (message.redirects) throw new RangeFailure(ANSWERS.redirects.message);
    if (message.error) throw new Error(message.error);
    return { ...message, bytes: new Uint8Array(message.bytes) };
  };
}

function isUrl(name) {
  return /^https?:\/\//.test(name) && !fs.existsSync(name);
}

// The line and message of a FILE the server failed, as the program writes
// them: its line in the plain mode, none with a record mode (records alone).
let recordMode = false;
function fail(name, message) {
  if (!recordMode) fs.writeSync(1, JSON.stringify({ file: name, outcome: 'failed', error: { kind: 'remote', message } }) + '\n');
  fs.writeSync(2, `${name}: ${message}\n`);
  process.exit(1);
}

// The URL a path the program hands to fs names, however it was joined.
function urlOf(path) {
  const found = /(https?):\/+(.*)$/.exec(String(path));
  return found ? `${found[1]}://${found[2]}` : null;
}

// Gives the URL name a file in Node's fs for the program; fails the run
// with its error line where the server does not serve it.
function serve(name) {
  const failing = (call) => {
    try {
      return call();
    } catch (error) {
      if (error instanceof RangeFailure) fail(name, error.message);
      throw error;
    }
  };
  const remote = failing(() => openRemote(name, syncFetcher(), BLOCK, NO_ANSWER));
  const source = { size: remote.size, read: (from, end) => failing(() => remote.read(from, end)) };
  const readBlocks = blockReader(source, BLOCK, BLOCKS_HELD, () => {});
  const real = fs.statSync(__filename);
  const stats = Object.assign(Object.create(Object.getPrototypeOf(real)), real, {
    mode: 0o100444, size: remote.size, blocks: Math.ceil(remote.size / 512), ino: 1, nlink: 1,
  });
  // Below the 4,096 descriptors the program's file system takes, above any Node holds.
  const FD = 4000;
  const ours = (path) => urlOf(path) === name;
  const patch = (call, mine) => {
    const original = fs[call];
    fs[call] = function patched(first, ...rest) {
      return mine(first, ...rest) ?? original.call(fs, first, ...rest);
    };
  };
  for (const call of ['statSync', 'lstatSync']) patch(call, (path) => (ours(path) ? stats : undefined));
  patch('openSync', (path, flags) => {
    if (!ours(path)) return undefined;
    if (flags !== 'r' && flags !== fs.constants.O_RDONLY && flags !== 0) {
      throw Object.assign(new Error('read only'), { code: 'EROFS' });
    }
    return FD;
  });
  patch('fstatSync', (fd) => (fd === FD ? stats : undefined));
  patch('closeSync', (fd) => (fd === FD ? true : undefined));
  patch('readSync', (fd, buffer, offset, length, position) =>
    (fd === FD ? readBlocks(buffer, offset, length, position) : undefined));
}

const MODES = new Set(['--stac', '--umm-g', '--summary']);

// Runs the program on args: each URL FILE served, and several FILEs where
// any is a URL each in a run of its own (script: this program's script).
function run(args, script, program) {
  let first = 0;
  while (first < args.length && MODES.has(args[first])) first += 1;
  const options = args.slice(0, first);
  const files = args.slice(args[first] === '--' ? first + 1 : first);
  const clean = options.length <= 1 && (args[first] === '--' || !(args[first] || '').startsWith('-'));
  if (!clean || !files.some(isUrl)) {
    // --outcomes writes a file the program opens before any FILE is read;
    // with a URL FILE, which is served here, it is not taken yet.
    if (args.some((arg) => arg.startsWith('--outcomes=')) && files.some(isUrl)) {
      fs.writeSync(2, 'hdfmdx-json: --outcomes is not taken with a URL FILE in this package\n');
      process.exit(2);
    }
    program();
    return;
  }
  recordMode = options.length === 1;
  if (files.length === 1) {
    serve(files[0]);
    program();
    return;
  }
  runEach(files, [script, ...options, '--']);
}

// Runs node with args and FILE for each FILE, as many at once as there are
// CPUs, and writes each run's output and messages in the order of the
// FILEs; no more than four times that many runs' outputs are held. Ends
// with the highest status of the runs (1 for a run ended by a signal), or,
// where the standard output takes no more, as the program does then.
function runEach(files, args) {
  const { spawn } = require('child_process');
  const atOnce = Math.min(files.length, os.availableParallelism());
  const running = new Set();
  const ended = new Map();
  let started = 0;
  let written = 0;
  let status = 0;
  const start = () => {
    const index = started++;
    const child = spawn(process.execPath, [...args, files[index]], { stdio: ['inherit', 'pipe', 'pipe'] });
    running.add(child);
    const out = [];
    const err = [];
    child.stdout.on('data', (data) => out.push(data));
    child.stderr.on('data', (data) => err.push(data));
    child.on('close', (code) => {
      running.delete(child);
      ended.set(index, { out, err, code });
      for (; ended.has(written); written++) {
        const run = ended.get(written);
        ended.delete(written);
        try {
          writeAll(1, Buffer.concat(run.out));
        } catch (error) {
          for (const other of running) other.kill();
          fs.writeSync(2, 'hdfmdx-json: cannot write the standard output\n');
          process.exit(1);
        }
        try {
          writeAll(2, Buffer.concat(run.err));
        } catch (error) {
          // as the program's own messages: nowhere else to say so
        }
        status = Math.max(status, run.code === null ? 1 : run.code);
      }
      if (written === files.length) process.exit(status);
      while (started < files.length && started - written < 4 * atOnce && running.size < atOnce) start();
    });
  };
  while (started < atOnce) start();
}

function writeAll(fd, bytes) {
  for (let at = 0; at < bytes.length;) at += fs.writeSync(fd, bytes, at);
}

module.exports = { run };
