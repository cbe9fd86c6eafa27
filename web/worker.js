// Runs hdfmdx, then hdfmdx-json, on one granule at a time, off the page's
// thread, and where the granule has metadata hdfmdx-json again for its
// summary, STAC Item and UMM-G record (docs/records.md); the page keeps a
// few of these workers and hands each one granule at a time. The granule,
// a File or a URL (ranges.js), is mounted with WORKERFS, which reads only
// the slices HDF4 asks for, and both programs run in a folder that names it
// by its own name; the output goes to the module's memory and back to the
// page as bytes, and the JSON line as text.
'use strict';
importScripts('hdfmdx.js', 'hdfmdx-json.js', 'ranges.js');

const compile = (name) => fetch(name).then((response) => response.arrayBuffer()).then((bytes) => WebAssembly.compile(bytes));
const compiled = compile('hdfmdx.wasm');
const compiledJson = compile('hdfmdx-json.wasm');
// What a server's statuses mean (ranges.js), the table the Python package follows too.
const answersRead = fetch('answers.json').then((response) => response.json()).then(useAnswers);
Promise.all([compiled, compiledJson, answersRead]).then(() => postMessage({ ready: true }),
  (error) => postMessage({ ready: false, error: String(error) }));

const BLOCK = 1 << 20;
const BLOCKS_HELD = 32;

// A module instance of one of the programs, its lines gathered.
async function instance(create, wasm, lines, exited) {
  return create({
    print: (line) => lines.push({ stream: 'out', text: line + '\n' }),
    printErr: (line) => lines.push({ stream: 'err', text: line + '\n' }),
    onExit: exited,
    instantiateWasm(imports, receive) {
      wasm.then((compiledModule) => WebAssembly.instantiate(compiledModule, imports)).then(receive);
      return {};
    },
  });
}

// Runs a module's main; the status it ended with.
function runMain(module, args, status) {
  try {
    module.callMain(args);
  } catch (exit) {
    if (status() === null) throw exit;
  }
  return status();
}

// One Range request, made synchronously: the worker's programs read in
// place and wait for their bytes.
function request(url, first, last) {
  const xhr = new XMLHttpRequest();
  xhr.open('GET', url, false);
  xhr.responseType = 'arraybuffer';
  xhr.timeout = 30000;
  xhr.setRequestHeader('Range', `bytes=${first}-${last}`);
  xhr.send();
  return { status: xhr.status, range: xhr.getResponseHeader('Content-Range'), etag: xhr.getResponseHeader('ETag'),
    type: xhr.getResponseHeader('Content-Type'), bytes: new Uint8Array(xhr.response || new ArrayBuffer(0)) };
}

// The granule's bytes: a File's slices, or a server's ranges; name is the
// name the programs see.
function sourceOf(file, url, name) {
  if (!url) {
    const reader = new FileReaderSync();
    return { name: file.name, size: file.size, read: (from, end) => new Uint8Array(reader.readAsArrayBuffer(file.slice(from, end))) };
  }
  return { name, ...openRemote(url, request, BLOCK) };
}

async function extract(source, outputName, jsonName, link) {
  const lines = [];
  let status = null;
  let bytesRead = 0;
  let requests = 0;
  const module = await instance(createHdfmdx, compiled, lines, (code) => { status = code; });
  // HDF4 reads in small pieces, each a slice of the granule: served from
  // blocks of 1 MiB read once, at most 32 of them held, so a granule of any
  // size is read only where HDF4 looks and never held whole. Both programs
  // read through the same blocks.
  const readBlocks = blockReader(source, BLOCK, BLOCKS_HELD, (data) => {
    bytesRead += data.length;
    requests += 1;
  });
  const read = (stream, buffer, offset, length, position) => readBlocks(buffer, offset, length, position);
  // The granule as a file of folder, read through the blocks: a regular
  // file wherever it is named (a symbolic link to it would be one HDF5
  // resolves, and here refuses).
  const place = (FS, folder, name) => {
    const node = FS.createFile(folder, name, {}, true, false);
    Object.defineProperty(node, 'usedBytes', { get: () => source.size });
    node.stream_ops = { ...node.stream_ops, read };
  };
  // A folder /work that holds the granule as the user names it, where the
  // programs run and the output is written.
  const mount = ({ FS }) => {
    FS.mkdir('/work');
    place(FS, '/work', source.name);
    FS.chdir('/work');
  };
  // The same granule under link too, for the records, which link it so: a
  // path below /work of the link's parts (a URL's scheme and host among
  // them), as the program opens the link relative to it; and beside it the
  // .met this run wrote, where it is not empty and the link is a path (a
  // record names it only where it is there, as the zip then holds it).
  const mountLink = ({ FS }, written) => {
    let folder = '/work';
    for (const part of link.split('/').slice(0, -1).filter((piece) => piece !== '')) {
      folder += '/' + part;
      if (!FS.analyzePath(folder).exists) FS.mkdir(folder);
    }
    if (link !== source.name) place(FS, folder, link.slice(link.lastIndexOf('/') + 1));
    if (written && written.length > 0 && !/^[a-z][a-z0-9+.-]*:\/\//i.test(link)) FS.writeFile(folder + '/' + outputName, written);
  };
  mount(module);
  const started = performance.now();
  runMain(module, [source.name, outputName], () => status);
  const milliseconds = performance.now() - started;
  const bytes = status === 0 ? module.FS.readFile('/work/' + outputName) : null;
  // hdfmdx-json's line says what the file gave, or why it gave nothing.
  const jsonLines = [];
  let jsonStatus = null;
  const jsonModule = await instance(createHdfmdxJson, compiledJson, jsonLines, (code) => { jsonStatus = code; });
  mount(jsonModule);
  runMain(jsonModule, ['--', source.name], () => jsonStatus);
  const out = (gathered) => gathered.filter(({ stream }) => stream === 'out').map(({ text }) => text).join('');
  const json = { status: jsonStatus, text: out(jsonLines),
    errors: jsonLines.filter(({ stream }) => stream === 'err').map(({ text }) => text).join('') };
  // The records, each a run of its own over the same blocks, for a granule
  // whose line says it has metadata (or part of it).
  const records = {};
  let said = null;
  try {
    said = JSON.parse(json.text).outcome;
  } catch (error) {
    said = null;
  }
  if (said === 'metadata' || said === 'partial') {
    for (const mode of ['summary', 'stac', 'umm-g']) {
      const recordLines = [];
      let recordStatus = null;
      const recordModule = await instance(createHdfmdxJson, compiledJson, recordLines, (code) => { recordStatus = code; });
      mount(recordModule);
      mountLink(recordModule, bytes);
      runMain(recordModule, ['--' + mode, '--', link], () => recordStatus);
      records[mode] = out(recordLines);
    }
  }
  return { status, console: lines, bytes, bytesRead, requests, milliseconds, outputName, json, jsonName, records };
}

// One granule at a time, in the order they come. A granule whose server
// failed it is a failure of its own, whatever the programs made of the
// bytes they had.
let queue = Promise.resolve();
self.onmessage = ({ data: { id, file, url, name, outputName, jsonName, link } }) => {
  queue = queue.then(() => extract(sourceOf(file, url, name), outputName, jsonName, link || name)).then(
    (result) => postMessage({ id, ...result }, result.bytes ? [result.bytes.buffer] : []),
    (error) => postMessage(error instanceof RangeFailure ? { id, failure: error.message }
      : { id, status: null, console: [{ stream: 'err', text: String(error) + '\n' }], bytes: null }));
};
