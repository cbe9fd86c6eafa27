// The page's drawing of footprints (web/footprint.js) from summary lines of
// hdfmdx-json: the kind it shows, and the rings of each
// polygon on the map (x east, y south), both parts of one split at the
// antimeridian, a cap around a pole, holes kept; a line that is no record
// draws nothing.
import assert from 'node:assert/strict';
import test from 'node:test';

import { describe, mapPolygons, pathOf } from '../../web/footprint.js';

const summary = (kind, geometry) => ({ file: 'g.hdf', id: 'g', begin: '2008-10-22T11:55:00Z', end: '2008-10-22T23:25:00Z',
  footprint_kind: kind, footprint: JSON.stringify(geometry) });
const polygon = (...rings) => ({ type: 'Polygon', coordinates: rings });

const cases = [
  // name, kind, geometry, the rings drawn
  ['a tile', 'polygon', polygon([[10, 30], [20, 30], [20, 40], [10, 40], [10, 30]]),
    [[[[10, -30], [20, -30], [20, -40], [10, -40]]]]],
  ['a tile across the antimeridian, on both sides', 'antimeridian',
    { type: 'MultiPolygon', coordinates: [[[[180, -80.4], [180, -80], [179.8, -80.4], [180, -80.4]]],
      [[[-180, -80.4], [-172.6, -80.4], [-172.7, -80], [-180, -80], [-180, -80.4]]]] },
    [[[[180, 80.4], [180, 80], [179.8, 80.4]]], [[[-180, 80.4], [-172.6, 80.4], [-172.7, 80], [-180, 80]]]]],
  ['a swath around the north pole, up to it', 'polar',
    polygon([[-180, 76.9], [-132.6, 70.4], [121.8, 84.8], [180, 76.9], [180, 90], [-180, 90], [-180, 76.9]]),
    [[[[-180, -76.9], [-132.6, -70.4], [121.8, -84.8], [180, -76.9], [180, -90], [-180, -90]]]]],
  ['the whole globe', 'globe', polygon([[-180, -90], [180, -90], [180, 90], [-180, 90], [-180, -90]]),
    [[[[-180, 90], [180, 90], [180, -90], [-180, -90]]]]],
  ['a hole', 'polygon', polygon([[0, 0], [30, 0], [30, 30], [0, 30], [0, 0]], [[10, 20], [20, 20], [20, 10], [10, 10], [10, 20]]),
    [[[[0, -0], [30, -0], [30, -30], [0, -30]], [[10, -20], [20, -20], [20, -10], [10, -10]]]]],
];

for (const [name, kind, geometry, drawn] of cases) {
  test(name, () => {
    const { footprint } = describe(summary(kind, geometry));
    assert.equal(footprint.kind, kind);
    assert.deepEqual(mapPolygons(footprint), drawn);
  });
}

test('the rings of a polygon are one path, its holes cut out', () => {
  assert.equal(pathOf([[[0, 0], [1, 0], [1, 1]], [[0.2, 0.2], [0.4, 0.2], [0.4, 0.4]]]),
    'M0,0L1,0L1,1ZM0.2,0.2L0.4,0.2L0.4,0.4Z');
});

test('a summary without a footprint draws nothing, no summary neither', () => {
  assert.deepEqual(describe({ file: 'g.hdf', id: 'g', footprint_kind: 'none' }), { footprint: null, kind: 'none' });
  assert.equal(describe(null), null);
});
