// A zip archive of files, stored without compression, in the order given,
// every entry dated 1980-01-01 00:00 (the format's first day), so that the
// same files give the same bytes. Names are UTF-8.
const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes) {
  let c = 0xffffffff;
  for (let i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// Little-endian fields, each [value, bytes]: one record of the format.
function record(fields) {
  const view = new DataView(new ArrayBuffer(fields.reduce((total, [, size]) => total + size, 0)));
  let at = 0;
  for (const [value, size] of fields) {
    if (size === 4) view.setUint32(at, value, true);
    else view.setUint16(at, value, true);
    at += size;
  }
  return new Uint8Array(view.buffer);
}

// files: [{ name, bytes (Uint8Array) }]; a Blob of the archive.
export function zipArchive(files) {
  const encoder = new TextEncoder();
  const parts = [];
  const central = [];
  let offset = 0;
  for (const { name, bytes } of files) {
    const nameBytes = encoder.encode(name);
    // version 2.0, UTF-8 names, stored, 00:00 on 1980-01-01, CRC-32, sizes, name length
    const common = [[20, 2], [0x0800, 2], [0, 2], [0, 2], [0x21, 2], [crc32(bytes), 4],
      [bytes.length, 4], [bytes.length, 4], [nameBytes.length, 2], [0, 2]];
    parts.push(record([[0x04034b50, 4], ...common]), nameBytes, bytes);
    central.push(record([[0x02014b50, 4], [20, 2], ...common, [0, 2], [0, 2], [0, 2], [0, 4], [offset, 4]]), nameBytes);
    offset += 30 + nameBytes.length + bytes.length;
  }
  const size = central.reduce((total, part) => total + part.length, 0);
  const end = record([[0x06054b50, 4], [0, 2], [0, 2], [files.length, 2], [files.length, 2], [size, 4], [offset, 4], [0, 2]]);
  return new Blob([...parts, ...central, end], { type: 'application/zip' });
}
