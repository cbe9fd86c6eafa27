// The map: each granule's footprint, focusable, highlighting its row.
import { svg } from './dom.js';
import { mapPolygons, pathOf } from './footprint.js';

const map = document.getElementById('map');
const footprints = document.getElementById('footprints');

export function showLand(path) {
  document.getElementById('land').setAttribute('d', path);
}

export function hideMap() {
  map.hidden = true;
}

// open(entry) opens the granule's row.
export function drawFootprint(entry, open) {
  const shape = svg('g', { class: 'footprint', 'data-footprint': entry.name, tabindex: '0', role: 'button',
    'aria-label': `${entry.name}: ${entry.footprint.kind}` });
  const title = svg('title');
  title.textContent = entry.name;
  shape.append(title);
  for (const rings of mapPolygons(entry.footprint)) {
    shape.append(svg('path', { d: pathOf(rings), 'fill-rule': 'evenodd' }));
  }
  const highlight = (on) => {
    shape.classList.toggle('highlight', on);
    entry.row.classList.toggle('highlight', on);
  };
  shape.addEventListener('mouseenter', () => highlight(true));
  shape.addEventListener('mouseleave', () => highlight(false));
  shape.addEventListener('focus', () => highlight(true));
  shape.addEventListener('blur', () => highlight(false));
  shape.addEventListener('click', () => open(entry));
  shape.addEventListener('keydown', (event) => { if (event.key === 'Enter' || event.key === ' ') { event.preventDefault(); open(entry); } });
  for (const [on, events] of [[true, ['mouseenter', 'focusin']], [false, ['mouseleave', 'focusout']]]) {
    events.forEach((name) => entry.row.addEventListener(name, () => highlight(on)));
  }
  entry.shape = shape;
  footprints.append(shape);
  map.hidden = false;
}
