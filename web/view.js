// What part of the world the map shows: a view is a rectangle of the map's
// coordinates (x east in degrees, y south, so y = -latitude), always twice
// as wide as it is high, with a margin beyond the poles so that a footprint
// along the frame stands apart from it. Longitude wraps: a view may reach
// past 180 degrees, where the map draws the world again, so a tile across
// the antimeridian is seen whole. Pure: no page, so that Node tests it.

export const WORLD = Object.freeze({ x: -190, y: -95, width: 380, height: 190 });
const NARROWEST = 0.5; // degrees of longitude, fully zoomed in
const MARGIN = 0.15; // of a fitted view, on every side

// The view's centre kept within -180 to 180 of longitude, and its
// latitudes within the world's; at most the whole world.
function settle({ x, y, width }) {
  if (width >= WORLD.width) return { ...WORLD };
  width = Math.max(width, NARROWEST);
  const height = width / 2;
  let centre = x + width / 2;
  centre -= 360 * Math.floor((centre + 180) / 360);
  y = Math.min(Math.max(y, WORLD.y), WORLD.y + WORLD.height - height);
  return { x: centre - width / 2, y, width, height };
}

// A box's east, past 180 where the box crosses the antimeridian (west > east).
export const eastOf = ([west, , east]) => (east < west ? east + 360 : east);

// The shortest span of longitude [west, east] (east - west ≤ 360, east
// maybe past 180) that holds every box, boxes being [west, south, east,
// north] with west > east for a box across the antimeridian.
export function spanOf(boxes) {
  const spans = boxes.map((box) => [box[0], eastOf(box)]).sort((a, b) => a[0] - b[0]);
  if (spans.some(([west, east]) => east - west >= 360)) return [-180, 180];
  const merged = [];
  for (const [west, east] of spans) {
    const last = merged[merged.length - 1];
    if (last && west <= last[1]) last[1] = Math.max(last[1], east);
    else merged.push([west, east]);
  }
  // The widest gap between neighbours, the one round the back included,
  // is what the span leaves out.
  let best = { gap: merged[0][0] + 360 - merged[merged.length - 1][1], west: merged[0][0] };
  for (let i = 1; i < merged.length; i++) {
    const gap = merged[i][0] - merged[i - 1][1];
    if (gap > best.gap) best = { gap, west: merged[i][0] };
  }
  if (best.gap <= 0) return [-180, 180];
  return [best.west, best.west + 360 - best.gap];
}

// The view that shows every box with a margin; the whole world for none.
export function fit(boxes) {
  if (boxes.length === 0) return { ...WORLD };
  const [west, east] = spanOf(boxes);
  const north = Math.max(...boxes.map((box) => box[3]));
  const south = Math.min(...boxes.map((box) => box[1]));
  const width = Math.max(east - west, 2 * (north - south), NARROWEST) * (1 + 2 * MARGIN);
  const centre = [(west + east) / 2, -(north + south) / 2];
  return settle({ x: centre[0] - width / 2, y: centre[1] - width / 4, width });
}

// Whether a box takes every longitude: the whole globe, or a band round it.
export const isGlobal = (box) => eastOf(box) - box[0] >= 360;

// The view "Fit" shows: every box but those round the whole globe, which
// every view shows a part of; the whole world where each box is such.
export function fitFootprints(boxes) {
  const some = boxes.filter((box) => !isGlobal(box));
  return some.length ? fit(some) : { ...WORLD };
}

// The view zoomed in by factor (out below 1), the point [x, y] of the map
// staying where it is on the screen.
export function zoom(view, factor, [x, y] = [view.x + view.width / 2, view.y + view.height / 2]) {
  const width = Math.min(Math.max(view.width / factor, NARROWEST), WORLD.width);
  const scale = width / view.width;
  return settle({ x: x - (x - view.x) * scale, y: y - (y - view.y) * scale, width });
}

// The view moved by [dx, dy] of the map's coordinates.
export function pan(view, [dx, dy]) {
  return settle({ x: view.x + dx, y: view.y + dy, width: view.width });
}
