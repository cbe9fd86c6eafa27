// The page's footprint geometry (web/footprint.js) on a table of rings and
// rectangles: which one a granule's metadata gives, and the polygons that
// draw it, twice where it crosses the antimeridian.
import assert from 'node:assert/strict';
import test from 'node:test';

import { describe, mapPolygons } from '../../web/footprint.js';

const value = (v) => [{ VALUE: [v] }];
const ring = (lon, lat) => ({ GRINGPOINT: [{ GRINGPOINTLONGITUDE: value(lon), GRINGPOINTLATITUDE: value(lat) }] });
const box = (west, east, north, south) => ({
  BOUNDINGRECTANGLE: [{ WESTBOUNDINGCOORDINATE: value(west), EASTBOUNDINGCOORDINATE: value(east),
    NORTHBOUNDINGCOORDINATE: value(north), SOUTHBOUNDINGCOORDINATE: value(south) }],
});
const line = (spatial) => ({ documents: [{ group: 'CoreMetadata', metadata: { INVENTORYMETADATA: [spatial] } }] });

const cases = [
  // name, metadata, kind, polygons (x east, y south)
  ['a tile in one hemisphere', ring([10, 20, 20, 10], [40, 40, 30, 30]), 'G-ring',
    [[[10, -40], [20, -40], [20, -30], [10, -30]]]],
  ["MOD09GA's tile across the antimeridian", ring([179.85, -179.99, -172.73, -172.56], [-80.41, -79.98, -79.98, -80.41]), 'G-ring',
    [[[179.85, 80.41], [180.01, 79.98], [187.27, 79.98], [187.44, 80.41]],
      [[-180.15, 80.41], [-179.99, 79.98], [-172.73, 79.98], [-172.56, 80.41]]]],
  ['a rectangle', box(-10, 10, 5, -5), 'bounding rectangle', [[[-10, -5], [10, -5], [10, 5], [-10, 5]]]],
  ['a rectangle across the antimeridian', box(170, -170, 5, -5), 'bounding rectangle',
    [[[170, -5], [190, -5], [190, 5], [170, 5]], [[-190, -5], [-170, -5], [-170, 5], [-190, 5]]]],
  ['the whole globe', box(-180, 180, 90, -90), 'bounding rectangle', [[[-180, -90], [180, -90], [180, 90], [-180, 90]]]],
];

for (const [name, spatial, kind, polygons] of cases) {
  test(name, () => {
    const { footprint } = describe(line(spatial));
    assert.equal(footprint.kind, kind);
    const drawn = mapPolygons(footprint).map((polygon) => polygon.map(([x, y]) => [+x.toFixed(2), +y.toFixed(2) || 0]));
    assert.deepEqual(drawn, polygons);
  });
}

test('a G-ring is taken before a rectangle, and neither is nothing', () => {
  assert.equal(describe(line({ ...box(0, 1, 1, 0), ...ring([0, 1, 1], [0, 0, 1]) })).footprint.kind, 'G-ring');
  assert.equal(describe(line({})).footprint, null);
  assert.equal(describe(line(ring([0, 1], [0, 0]))).footprint, null, 'two points are no ring');
});
