// The page's folders (web/folders.js): which files of a folder are no
// granule, told by their first bytes whatever their names, and the walk of
// dropped folders, subfolders and batches of entries included, each file
// named by its path from the folder, a file dropped beside them not of one.
import assert from 'node:assert/strict';
import test from 'node:test';

import fs from 'node:fs';

import { notGranule, useGranules, walk } from '../../web/folders.js';

const granules = JSON.parse(fs.readFileSync(new URL('../../web/granules.json', import.meta.url), 'utf8'));
useGranules(granules);

const file = (bytes, name = 'x.hdf') => new File([new Uint8Array(bytes)], name);
const ascii = (text) => [...text].map((c) => c.charCodeAt(0));

test('a file of a folder is a granule by its first bytes, not its name', async () => {
  const cases = [
    [[0x0e, 0x03, 0x13, 0x01, 0, 0], null, 'an HDF4 file named .txt', 'notes.txt'],
    [[...ascii('CDF'), 1, 0, 0], null, 'a classic netCDF file'],
    [[...ascii('CDF'), 2, 0, 0], null, 'a 64-bit offset netCDF file'],
    [[], null, 'an empty file, run so that it fails as one'],
    [ascii('# Granules\n'), 'a text file, not a granule', 'a README named .hdf'],
    [[0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], 'a PNG image'],
    [[0xff, 0xd8, 0xff, 0xe0], 'a JPEG image'],
    [[0x89, ...ascii('HDF\r\n'), 0x1a, 0x0a], null, 'an HDF5 file, whose run says whether it is HDF-EOS5', 'x.he5'],
    [[...new Array(1024).fill(0), 0x89, ...ascii('HDF\r\n'), 0x1a, 0x0a], null, 'HDF5 after a user block of 1024'],
    [[...new Array(4096).fill(0)], 'not an HDF4 or netCDF file', 'zeros where a user block would end'],
    [[0, 1, 2, 3, 200], 'not an HDF4 or netCDF file'],
  ];
  for (const [bytes, why, what, name] of cases) assert.equal(await notGranule(file(bytes, name)), why, what);
});

test('each signature of granules.json makes a granule at each of its offsets, and nowhere else', async () => {
  for (const { kind, bytes, at } of granules.signatures) {
    const signature = bytes.match(/../g).map((pair) => parseInt(pair, 16));
    for (const offset of [0, 512, 1024, 2048]) {
      const padded = [...new Array(offset).fill(0), ...signature, 0, 0];
      assert.equal(await notGranule(file(padded)), at.includes(offset) ? null : 'not an HDF4 or netCDF file', `${kind} at ${offset}`);
    }
  }
});

// A dropped folder's entries as the File and Directory Entries API gives
// them, a folder's entries in batches of two.
function folder(fullPath, children) {
  return {
    isFile: false, isDirectory: true, fullPath,
    createReader() {
      const batches = [];
      for (let i = 0; i < children.length; i += 2) batches.push(children.slice(i, i + 2));
      return { readEntries: (resolve) => resolve(batches.shift() || []) };
    },
  };
}
const entry = (fullPath, fails) => ({
  isFile: true, isDirectory: false, fullPath, name: fullPath.split('/').pop(),
  file: (resolve, reject) => (fails ? reject(new Error('NotFoundError: gone')) : resolve(file([1], fullPath.split('/').pop()))),
});

test('a dropped folder is walked whole, each file by its path', async () => {
  const tree = folder('/granules', [entry('/granules/a.hdf'), folder('/granules/sub', [entry('/granules/sub/a.hdf'),
    entry('/granules/sub/b.hdf'), entry('/granules/sub/c.hdf')]), entry('/granules/gone.hdf', true)]);
  const files = await walk([tree, entry('/loose.hdf')]);
  assert.deepEqual(files.map(({ name }) => name),
    ['granules/a.hdf', 'granules/sub/a.hdf', 'granules/sub/b.hdf', 'granules/sub/c.hdf', 'granules/gone.hdf', 'loose.hdf']);
  assert.deepEqual(files.map(({ fromFolder }) => fromFolder), [true, true, true, true, true, false]);
  assert.equal(files[4].error, 'NotFoundError: gone');
  assert.ok(files.slice(0, 4).every(({ error }) => error === undefined));
});
