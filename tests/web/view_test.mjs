// What part of the world the page's map shows (web/view.js): a fit holds
// every footprint's box with a margin, across the antimeridian by the short
// way round; zooming keeps the point under the pointer in place and stops
// at its limits; panning wraps in longitude and stops at the poles.
import assert from 'node:assert/strict';
import test from 'node:test';

import { WORLD, fit, fitFootprints, isGlobal, pan, spanOf, zoom } from '../../web/view.js';

const near = (actual, expected, what) =>
  Object.entries(expected).forEach(([key, value]) => assert.ok(Math.abs(actual[key] - value) < 1e-9, `${what}: ${key} ${actual[key]}, wanted ${value}`));
const holds = (view, [west, south, east, north]) => {
  const unwrapped = east < west ? east + 360 : east;
  const shift = 360 * Math.round((view.x + view.width / 2 - (west + unwrapped) / 2) / 360);
  return view.x <= west + shift && unwrapped + shift <= view.x + view.width && view.y <= -north && -south <= view.y + view.height;
};

const tile = [10, 30, 20, 40];
const acrossTile = [179.847965564778, -80.4067206299642, -172.564431309976, -79.9800210783049];
const spans = [
  // name, boxes, the span of longitude they take
  ['one box', [tile], [10, 20]],
  ['a box across the antimeridian', [acrossTile], [179.847965564778, 187.435568690024]],
  ['boxes on either side of the antimeridian, the short way round', [[170, 0, 175, 5], [-175, 0, -170, 5]], [170, 190]],
  ['boxes far apart, the long way round being shorter', [[-170, 0, -160, 5], [0, 0, 10, 5], [160, 0, 170, 5]], [0, 200]],
  ['overlapping boxes', [[0, 0, 20, 5], [10, 0, 30, 5]], [0, 30]],
  ['the whole globe', [[-180, -90, 180, 90], tile], [-180, 180]],
];
for (const [name, boxes, span] of spans) {
  test(`span: ${name}`, () => {
    const [west, east] = spanOf(boxes);
    assert.ok(Math.abs(west - span[0]) < 1e-9 && Math.abs(east - span[1]) < 1e-9, `${west} ${east}`);
  });
}

test('a fit holds every box, twice as wide as high, and is much narrower than the world for a tile', () => {
  for (const boxes of [[tile], [acrossTile], [[170, 0, 175, 5], [-175, 0, -170, 5]], [tile, [-60, -50, -40, -30]]]) {
    const view = fit(boxes);
    boxes.forEach((box) => assert.ok(holds(view, box), `${JSON.stringify(view)} holds ${box}`));
    assert.equal(view.width, 2 * view.height);
    assert.ok(view.x + view.width / 2 >= -180 && view.x + view.width / 2 < 180);
  }
  assert.ok(fit([acrossTile]).width < 20, 'the tile across the antimeridian fills the map');
  assert.ok(fit([[5, 5, 5, 5]]).width > 0, 'a point has a view');
});

test('a fit of the whole globe, or of nothing, is the world with its margin', () => {
  assert.deepEqual(fit([[-180, -90, 180, 90]]), WORLD);
  assert.deepEqual(fit([]), WORLD);
  assert.ok(WORLD.y < -90 && WORLD.y + WORLD.height > 90 && WORLD.x < -180 && WORLD.x + WORLD.width > 180);
});

test('zooming keeps the point under the pointer where it is', () => {
  const view = zoom(WORLD, 4, [10, -45]);
  near(view, { width: WORLD.width / 4, height: WORLD.height / 4 }, 'size');
  assert.ok(Math.abs((10 - view.x) / view.width - (10 - WORLD.x) / WORLD.width) < 1e-9);
  assert.ok(Math.abs((-45 - view.y) / view.height - (-45 - WORLD.y) / WORLD.height) < 1e-9);
  near(zoom(view, 1 / 4, [10, -45]), WORLD, 'back out');
});

test('zooming stops at half a degree in and at the world out', () => {
  assert.equal(zoom(WORLD, 1e6).width, 0.5);
  assert.deepEqual(zoom(zoom(WORLD, 2), 1e-6), WORLD);
});

test('panning wraps in longitude and stops at the poles', () => {
  const view = zoom(WORLD, 10, [175, 0]);
  const east = pan(view, [40, 0]);
  assert.ok(Math.abs(east.x + east.width / 2 - (view.x + view.width / 2 + 40 - 360)) < 1e-9, `across the antimeridian: ${east.x}`);
  near(pan(view, [360, 0]), view, 'once round');
  const north = pan(view, [0, -1000]);
  assert.equal(north.y, WORLD.y);
  const south = pan(view, [0, 1000]);
  assert.equal(south.y + south.height, WORLD.y + WORLD.height);
});

test('"Fit" leaves out the boxes round the whole globe, and is the world where every box is such', () => {
  const band = [-180, -40, 180, 40];
  const globe = [-180, -90, 180, 90];
  assert.ok(isGlobal(band) && isGlobal(globe) && !isGlobal(acrossTile) && !isGlobal(tile));
  assert.deepEqual(fitFootprints([globe, band, tile]), fit([tile]));
  assert.deepEqual(fitFootprints([globe, acrossTile]), fit([acrossTile]));
  assert.deepEqual(fitFootprints([globe, band]), WORLD);
  assert.deepEqual(fitFootprints([]), WORLD);
});
