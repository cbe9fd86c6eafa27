// The map: each granule's footprint, focusable, highlighting its row, on a
// world drawn three times side by side so that a view across the
// antimeridian is whole; zoomed and panned by wheel, drag, pinch, keys and
// buttons, or fitted to the granules drawn (view.js). A footprint round the
// whole globe is an outline, which hides none below it; one smaller on the
// screen than a few pixels has a mark of a fixed size at its middle, to be
// seen and pointed at.
import { svg } from './dom.js';
import { mapPolygons, pathOf } from './footprint.js';
import { WORLD, eastOf, fitFootprints, isGlobal, pan, zoom } from './view.js';

const map = document.getElementById('map');
const world = document.getElementById('world');
const layers = [['footprints', 0], ['footprints-west', -360], ['footprints-east', 360]]
  .map(([id, shift]) => ({ layer: document.getElementById(id), shift }));
const drawn = new Set();
const area = new WeakMap(); // shape -> the area of its box, in square degrees
const areaOf = (box) => (eastOf(box) - box[0]) * (box[3] - box[1]);
let view = { ...WORLD };

const SMALL = 6; // pixels: a footprint narrower or lower than this is marked
const MARK = 5; // pixels: the mark's radius

// The marks of the footprints drawn smaller than SMALL pixels in this view.
function mark() {
  const scale = world.getBoundingClientRect().width / view.width; // pixels a degree
  if (!scale) return;
  for (const entry of drawn) {
    const [west, south, , north] = entry.footprint.box;
    const small = Math.min(eastOf(entry.footprint.box) - west, north - south) * scale < SMALL;
    for (const shape of entry.shapes) {
      shape.classList.toggle('small', small);
      shape.querySelector('.mark').setAttribute('r', String(MARK / scale));
    }
  }
}

function show(next) {
  view = next;
  world.setAttribute('viewBox', [view.x, view.y, view.width, view.height].join(' '));
  mark();
}
new ResizeObserver(mark).observe(world);

// The map's coordinates of a point of the screen.
function at(clientX, clientY) {
  const box = world.getBoundingClientRect();
  return [view.x + ((clientX - box.left) / box.width) * view.width, view.y + ((clientY - box.top) / box.height) * view.height];
}

export function showLand(path) {
  document.getElementById('land').setAttribute('d', path);
}

export function hideMap() {
  [...drawn].forEach(removeFootprint);
  map.hidden = true;
  show({ ...WORLD });
}

export function removeFootprint(entry) {
  (entry.shapes || []).forEach((shape) => shape.remove());
  entry.shapes = null;
  drawn.delete(entry);
}

// open(entry) opens the granule's row. The copies of the world beside
// the main one answer the pointer as it does, but only the main one is
// in the order of the focus.
export function drawFootprint(entry, open) {
  const shapes = layers.map(({ layer, shift }) => {
    const shape = svg('g', { class: isGlobal(entry.footprint.box) ? 'footprint global' : 'footprint', 'data-of': entry.name });
    if (shift === 0) {
      Object.entries({ 'data-footprint': entry.name, tabindex: '0', role: 'button',
        'aria-label': `${entry.name}: ${entry.footprint.kind}` }).forEach(([name, value]) => shape.setAttribute(name, value));
      const title = svg('title');
      title.textContent = entry.name;
      shape.append(title);
    }
    for (const rings of mapPolygons(entry.footprint)) {
      shape.append(svg('path', { d: pathOf(rings), 'fill-rule': 'evenodd' }));
    }
    const [west, south, , north] = entry.footprint.box;
    const middle = (west + eastOf(entry.footprint.box)) / 2;
    shape.append(svg('circle', { class: 'mark', cx: String(middle > 180 ? middle - 360 : middle), cy: String(-(south + north) / 2) }));
    // The larger below the smaller, so that a tile over a swath or the
    // whole globe can still be pointed at.
    area.set(shape, areaOf(entry.footprint.box));
    const below = [...layer.children].find((other) => area.get(other) < area.get(shape));
    layer.insertBefore(shape, below || null);
    return shape;
  });
  const highlight = (on) => {
    shapes.forEach((shape) => shape.classList.toggle('highlight', on));
    entry.row.classList.toggle('highlight', on);
  };
  for (const shape of shapes) {
    shape.addEventListener('mouseenter', () => highlight(true));
    shape.addEventListener('mouseleave', () => highlight(false));
    shape.addEventListener('click', () => open(entry));
  }
  const [main] = shapes;
  main.addEventListener('focus', () => highlight(true));
  main.addEventListener('blur', () => highlight(false));
  main.addEventListener('keydown', (event) => { if (event.key === 'Enter' || event.key === ' ') { event.preventDefault(); open(entry); } });
  for (const [on, events] of [[true, ['mouseenter', 'focusin']], [false, ['mouseleave', 'focusout']]]) {
    events.forEach((name) => entry.row.addEventListener(name, () => highlight(on)));
  }
  entry.shapes = shapes;
  drawn.add(entry);
  map.hidden = false;
  mark();
}

document.getElementById('zoom-in').addEventListener('click', () => show(zoom(view, 2)));
document.getElementById('zoom-out').addEventListener('click', () => show(zoom(view, 0.5)));
document.getElementById('fit').addEventListener('click', () => show(fitFootprints([...drawn].map((entry) => entry.footprint.box))));
document.getElementById('whole-world').addEventListener('click', () => show({ ...WORLD }));

// The keys, where the focus is on the map or a footprint on it: the arrows
// move it an eighth of its width, + and - zoom.
const keys = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
world.addEventListener('keydown', (event) => {
  if (event.altKey || event.ctrlKey || event.metaKey) return;
  if (keys[event.key]) show(pan(view, keys[event.key].map((step) => (step * view.width) / 8)));
  else if (event.key === '+' || event.key === '=') show(zoom(view, 2));
  else if (event.key === '-') show(zoom(view, 0.5));
  else return;
  event.preventDefault();
});

world.addEventListener('wheel', (event) => {
  event.preventDefault();
  const step = event.deltaMode === 0 ? event.deltaY : event.deltaY * 40;
  show(zoom(view, Math.exp(-step / 500), at(event.clientX, event.clientY)));
}, { passive: false });

// One pointer drags the map, two pinch it. A pointer is captured only once
// it has moved, so that a click still reaches the footprint under it.
const pointers = new Map();
world.addEventListener('pointerdown', (event) => {
  pointers.set(event.pointerId, { x: event.clientX, y: event.clientY, moved: false });
});
const centre = (points) => points.reduce((sum, p) => [sum[0] + p.x / points.length, sum[1] + p.y / points.length], [0, 0]);
const spread = (points) => (points.length < 2 ? 1 : Math.hypot(points[0].x - points[1].x, points[0].y - points[1].y));
world.addEventListener('pointermove', (event) => {
  const pointer = pointers.get(event.pointerId);
  if (!pointer) return;
  if (!pointer.moved) {
    if (Math.hypot(event.clientX - pointer.x, event.clientY - pointer.y) < 4) return;
    pointer.moved = true;
    world.setPointerCapture(event.pointerId);
  }
  const before = [...pointers.values()].map(({ x, y }) => ({ x, y }));
  Object.assign(pointer, { x: event.clientX, y: event.clientY });
  const after = [...pointers.values()];
  const [x0, y0] = at(...centre(before));
  const [x1, y1] = at(...centre(after));
  const next = pan(view, [x0 - x1, y0 - y1]);
  // The map's point under the fingers' centre stays under it as they spread.
  show(after.length < 2 ? next : zoom(next, spread(after) / spread(before), [next.x + x1 - view.x, next.y + y1 - view.y]));
});
for (const name of ['pointerup', 'pointercancel']) {
  world.addEventListener(name, (event) => pointers.delete(event.pointerId));
}
