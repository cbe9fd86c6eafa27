// Folders picked or dropped: every file below them with its path from the
// folder (the folder's name first), and which of them are no granule, told
// by their first bytes as hdfmdx-json tells them (granules.json), never by
// their names.

// The files below dropped entries (FileSystemEntry), subfolders walked, in
// the order each folder lists them: { file, name, fromFolder } each, and for
// a file that cannot be read, error saying why.
export async function walk(entries) {
  const files = [];
  // A file dropped beside the folders is not of a folder.
  const visit = async (entry, fromFolder) => {
    const name = entry.fullPath.replace(/^\//, '');
    if (entry.isFile) {
      try {
        files.push({ file: await new Promise((resolve, reject) => entry.file(resolve, reject)), name, fromFolder });
      } catch (error) {
        files.push({ file: new File([], entry.name), name, fromFolder, error: String(error.message || error) });
      }
      return;
    }
    const reader = entry.createReader();
    // A folder's entries come a batch at a time, until an empty one.
    for (;;) {
      const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
      if (batch.length === 0) break;
      for (const child of batch) await visit(child, true);
    }
  };
  for (const entry of entries) await visit(entry, false);
  return files;
}

// granules.json's signatures as bytes: fetched by the page (whatever type
// its server gives the file), or given by useGranules (Node's tests).
const parse = (table) => table.signatures.map(({ bytes, at }) =>
  ({ bytes: bytes.match(/../g).map((pair) => parseInt(pair, 16)), at }));
let signatures = typeof document === 'undefined' ? null
  : fetch(new URL('granules.json', import.meta.url)).then((response) => response.json()).then(parse);
export function useGranules(table) {
  signatures = Promise.resolve(parse(table));
}
const kinds = [
  [[0x89, 0x50, 0x4e, 0x47], 'a PNG image'],
  [[0xff, 0xd8, 0xff], 'a JPEG image'],
  [[0x47, 0x49, 0x46, 0x38], 'a GIF image'],
  [[0x25, 0x50, 0x44, 0x46], 'a PDF document'],
  [[0x50, 0x4b, 0x03, 0x04], 'a zip archive'],
  [[0x1f, 0x8b], 'a gzip file'],
];

// Why a file of a folder is no granule, by its first bytes (or those at
// the other offsets granules.json gives); null for one that is (an HDF5
// one's run says whether it holds HDF-EOS metadata), or that cannot be read
// (its run then says why).
export async function notGranule(file) {
  const at = async (offset) => new Uint8Array(await file.slice(offset, offset + 8).arrayBuffer());
  let bytes;
  try {
    bytes = await at(0);
  } catch (error) {
    return null;
  }
  if (bytes.length === 0) return null; // a download that never started: its run fails, and says so
  const starts = (signature, these = bytes) => signature.every((byte, i) => these[i] === byte);
  for (const signature of await signatures) {
    for (const offset of signature.at) {
      try {
        if (starts(signature.bytes, offset === 0 ? bytes : await at(offset))) return null;
      } catch (error) {
        return null;
      }
    }
  }
  const known = kinds.find(([signature]) => starts(signature));
  if (known) return known[1];
  const text = [...bytes].every((byte) => byte === 9 || byte === 10 || byte === 13 || (byte >= 32 && byte !== 127));
  return text ? 'a text file, not a granule' : 'not an HDF4 or netCDF file';
}
