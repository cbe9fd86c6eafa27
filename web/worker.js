// Runs hdfmdx on one granule at a time, off the page's thread. The granule is
// mounted with WORKERFS, which reads only the slices HDF4 asks for; the
// output goes to the module's memory and back to the page as bytes.
'use strict';
importScripts('hdfmdx.js');

const compiled = fetch('hdfmdx.wasm').then((response) => response.arrayBuffer()).then((bytes) => WebAssembly.compile(bytes));
compiled.then(() => postMessage({ ready: true }), (error) => postMessage({ ready: false, error: String(error) }));

const BLOCK = 1 << 20;
const BLOCKS_HELD = 32;

// NAME.hdf gives NAME.met, as the job script names them; any other name gets .met added.
function outputName(name) {
  return /\.hdf$/i.test(name) ? name.slice(0, -4) + '.met' : name + '.met';
}

async function extract(file) {
  const lines = [];
  let status = null;
  let bytesRead = 0;
  const module = await createHdfmdx({
    print: (line) => lines.push({ stream: 'out', text: line + '\n' }),
    printErr: (line) => lines.push({ stream: 'err', text: line + '\n' }),
    onExit: (code) => { status = code; },
    instantiateWasm(imports, receive) {
      compiled.then((wasm) => WebAssembly.instantiate(wasm, imports)).then((instance) => receive(instance));
      return {};
    },
  });
  const { FS } = module;
  // HDF4 reads in small pieces, each a slice of the File: served from blocks
  // of 1 MiB read once, at most 32 of them held, so a granule of any size is
  // read only where HDF4 looks and never held whole.
  const reader = new FileReaderSync();
  const blocks = new Map();
  const block = (index) => {
    let data = blocks.get(index);
    if (data) {
      blocks.delete(index);
    } else {
      data = new Uint8Array(reader.readAsArrayBuffer(file.slice(index * BLOCK, (index + 1) * BLOCK)));
      bytesRead += data.length;
      if (blocks.size === BLOCKS_HELD) blocks.delete(blocks.keys().next().value);
    }
    blocks.set(index, data);
    return data;
  };
  const workerfs = FS.filesystems.WORKERFS;
  workerfs.stream_ops.read = (stream, buffer, offset, length, position) => {
    const end = Math.min(stream.node.size, position + length);
    let done = 0;
    while (position + done < end) {
      const at = position + done;
      const index = Math.floor(at / BLOCK);
      const data = block(index);
      const from = at - index * BLOCK;
      const n = Math.min(data.length - from, end - at);
      buffer.set(data.subarray(from, from + n), offset + done);
      done += n;
    }
    return done;
  };
  FS.mkdir('/in');
  FS.mount(workerfs, { files: [file] }, '/in');
  FS.mkdir('/out');
  const name = outputName(file.name);
  const output = '/out/' + name;
  const started = performance.now();
  try {
    module.callMain(['/in/' + file.name, output]);
  } catch (exit) {
    if (status === null) throw exit;
  }
  const milliseconds = performance.now() - started;
  const bytes = status === 0 ? FS.readFile(output) : null;
  return { status, console: lines, bytes, bytesRead, milliseconds, outputName: name };
}

self.onmessage = async ({ data: { id, file } }) => {
  try {
    const result = await extract(file);
    postMessage({ id, ...result }, result.bytes ? [result.bytes.buffer] : []);
  } catch (error) {
    postMessage({ id, status: null, console: [{ stream: 'err', text: String(error) + '\n' }], bytes: null });
  }
};
