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
// own, so that the others still get their lines.
'use strict';
const fs = require('fs');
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
  const worker = new Worker(FETCHER, { eval: true, workerData: { port: port2, flag }, transferList: [port2] });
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
  const { spawnSync } = require('child_process');
  let status = 0;
  for (const file of files) {
    const child = spawnSync(process.execPath, [script, ...options, '--', file], { stdio: 'inherit' });
    status = Math.max(status, child.status === null ? 1 : child.status);
  }
  process.exit(status);
}

module.exports = { run };
