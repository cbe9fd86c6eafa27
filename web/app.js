// The page: granules chosen or dropped wait in a queue that a few workers
// take one granule at a time from. Each granule is a row of the summary
// (name, status, size of its metadata, time range, footprint), sortable,
// that opens its console lines, its metadata text (folded, searchable) and
// its JSON, with downloads of each; its footprint is drawn on the map. One
// control downloads every result as a zip, another every document as JSON
// Lines.
'use strict';

const input = document.getElementById('granules');
const state = document.getElementById('state');
const actions = document.getElementById('actions');
const table = document.getElementById('summary');
const map = document.getElementById('map');
const footprints = document.getElementById('footprints');
const POOL = Math.max(1, Math.min(navigator.hardwareConcurrency || 2, 4));
const granules = new Map(); // name -> entry
const queue = [];
let nextId = 0;
let started = 0;
let sort = { key: 'name', direction: 1 };

function element(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  Object.entries(attributes).forEach(([name, value]) => node.setAttribute(name, value));
  node.append(...children);
  return node;
}

function svg(tag, attributes = {}) {
  const node = document.createElementNS('http://www.w3.org/2000/svg', tag);
  Object.entries(attributes).forEach(([name, value]) => node.setAttribute(name, value));
  return node;
}

function failed(message) {
  state.textContent = message;
  state.classList.add('error');
  document.body.dataset.ready = 'failed';
}

// Workers: the page is ready once every one of them has compiled the programs.
const workers = [];
function startWorkers() {
  if (location.protocol === 'file:') {
    failed('This page cannot run opened as a file: its worker and WebAssembly need a web server. ' +
      'Serve its folder, for example with python3 -m http.server, and open it from there.');
    return;
  }
  let ready = 0;
  for (let i = 0; i < POOL; i++) {
    let worker;
    try {
      worker = new Worker('worker.js');
    } catch (error) {
      failed('hdfmdx could not start its worker: ' + error.message);
      return;
    }
    const slot = { worker, entry: null };
    worker.onerror = (event) => failed('hdfmdx could not start: ' + (event.message || 'its worker failed to load'));
    worker.onmessage = ({ data }) => {
      if ('ready' in data) {
        if (!data.ready) {
          failed('hdfmdx could not start: ' + data.error);
        } else if (++ready === POOL && document.body.dataset.ready !== 'failed') {
          input.disabled = false;
          state.textContent = 'Ready: choose or drop granules.';
          document.body.dataset.ready = String(Math.round(performance.now()));
        }
        return;
      }
      const entry = slot.entry;
      slot.entry = null;
      if (entry && entry.id === data.id && granules.get(entry.name) === entry) finish(entry, data);
      dispatch();
    };
    workers.push(slot);
  }
}

function dispatch() {
  for (const slot of workers) {
    while (!slot.entry && queue.length > 0) {
      const entry = queue.shift();
      if (granules.get(entry.name) !== entry) continue; // replaced or cleared while it waited
      slot.entry = entry;
      setStatus(entry, 'running', 'running…');
      slot.worker.postMessage({ id: entry.id, file: entry.file, outputName: entry.outputName, jsonName: entry.jsonName });
    }
  }
  progress();
}

function progress() {
  const all = [...granules.values()];
  const done = all.filter((entry) => entry.result).length;
  if (all.length === 0) {
    state.textContent = 'Ready: choose or drop granules.';
    return;
  }
  if (done === all.length) {
    const failures = all.filter((entry) => entry.outcome === 'failed').length;
    state.textContent = `Done: ${done} granule${done === 1 ? '' : 's'}` + (failures ? `, ${failures} failed.` : '.');
    return;
  }
  const seconds = done > 0 ? ((performance.now() - started) / 1000 / done) * (all.length - done) : null;
  state.textContent = `${done} of ${all.length} granules done` +
    (seconds === null ? '…' : `, about ${Math.floor(seconds / 60)}:${String(Math.round(seconds % 60)).padStart(2, '0')} left.`);
}

// Where the metadata says when and where the granule is.
function firstOf(node, key) {
  if (Array.isArray(node)) {
    for (const item of node) {
      const found = firstOf(item, key);
      if (found) return found;
    }
  } else if (node && typeof node === 'object') {
    if (key in node) return node[key][0];
    for (const value of Object.values(node)) {
      const found = firstOf(value, key);
      if (found) return found;
    }
  }
  return null;
}
const valueOf = (statement, name) => statement && statement[name] && statement[name][0].VALUE && statement[name][0].VALUE[0];

function describe(document) {
  const when = firstOf(document, 'RANGEDATETIME');
  const time = when && valueOf(when, 'RANGEBEGINNINGDATE')
    ? `${valueOf(when, 'RANGEBEGINNINGDATE')} ${valueOf(when, 'RANGEBEGINNINGTIME') || ''} – ` +
      `${valueOf(when, 'RANGEENDINGDATE') || ''} ${valueOf(when, 'RANGEENDINGTIME') || ''}`.trim()
    : '';
  const ring = firstOf(document, 'GRINGPOINT');
  const lon = ring && valueOf(ring, 'GRINGPOINTLONGITUDE');
  const lat = ring && valueOf(ring, 'GRINGPOINTLATITUDE');
  if (Array.isArray(lon) && Array.isArray(lat) && lon.length === lat.length && lon.length >= 3) {
    return { time, footprint: { kind: 'G-ring', points: lon.map((x, i) => [Number(x), Number(lat[i])]) } };
  }
  const box = firstOf(document, 'BOUNDINGRECTANGLE');
  const [west, east, north, south] = ['WEST', 'EAST', 'NORTH', 'SOUTH'].map((side) => Number(valueOf(box, side + 'BOUNDINGCOORDINATE')));
  if (box && [west, east, north, south].every(Number.isFinite)) {
    return { time, footprint: { kind: 'bounding rectangle', points: [[west, north], [east, north], [east, south], [west, south]] } };
  }
  return { time, footprint: null };
}

// A footprint on the map; one that crosses the antimeridian (a G-ring
// that steps across it, a rectangle whose west is east of its east) is
// drawn on both sides.
function drawFootprint(entry) {
  const { points } = entry.footprint;
  const crosses = entry.footprint.kind === 'G-ring'
    ? points.some(([x], i) => Math.abs(x - points[(i + 1) % points.length][0]) > 180)
    : points[0][0] > points[1][0];
  const shifted = crosses ? points.map(([x, y]) => [x < 0 ? x + 360 : x, y]) : points;
  const shape = svg('g', { class: 'footprint', 'data-footprint': entry.name, tabindex: '0', role: 'button',
    'aria-label': `${entry.name}: ${entry.footprint.kind}` });
  const title = svg('title');
  title.textContent = entry.name;
  shape.append(title);
  for (const offset of crosses ? [0, -360] : [0]) {
    shape.append(svg('polygon', { points: shifted.map(([x, y]) => `${x + offset},${-y}`).join(' ') }));
  }
  const highlight = (on) => {
    shape.classList.toggle('highlight', on);
    entry.row.classList.toggle('highlight', on);
  };
  shape.addEventListener('mouseenter', () => highlight(true));
  shape.addEventListener('mouseleave', () => highlight(false));
  shape.addEventListener('focus', () => highlight(true));
  shape.addEventListener('blur', () => highlight(false));
  const open = () => {
    openDetails(entry, true);
    entry.toggle.focus();
  };
  shape.addEventListener('click', open);
  shape.addEventListener('keydown', (event) => { if (event.key === 'Enter' || event.key === ' ') { event.preventDefault(); open(); } });
  for (const [on, events] of [[true, ['mouseenter', 'focusin']], [false, ['mouseleave', 'focusout']]]) {
    events.forEach((name) => entry.row.addEventListener(name, () => highlight(on)));
  }
  entry.shape = shape;
  footprints.append(shape);
  map.hidden = false;
}

function setStatus(entry, status, text) {
  entry.body.dataset.status = status;
  entry.statusCell.textContent = text;
}

// What a granule gave: failed (with why), partial, empty or done. hdfmdx's
// status says whether there is a .met; hdfmdx-json's line says the rest
// (docs/json.md): why a file that is no granule failed, and which chunks a
// partial one could not read.
function outcome(result, errors) {
  let line = null;
  try {
    line = result.json && result.json.text ? JSON.parse(result.json.text) : null;
  } catch (error) {
    line = null;
  }
  if (result.status !== 0 || !result.bytes) {
    const reason = line && line.error && line.error.kind !== 'text' ? line.error.message : errors;
    return { kind: 'failed', text: 'failed: ' + (reason || 'the program ended with status ' + result.status), line };
  }
  if (line && line.unread) return { kind: 'partial', text: 'partial: ' + line.unread.join(', ') + ' not read', line };
  if (result.bytes.length === 0) return { kind: 'empty', text: 'empty: none of the thirty attributes exists in this file', line };
  return { kind: 'done', text: 'done', line };
}

// A result's name by the rule of docs/names.md, numbered as a browser
// numbers a download where another granule of the list has it already.
function resultName(name, suffix) {
  const base = name.endsWith('.hdf') ? name.slice(0, -4) : name;
  const taken = new Set([...granules.values()].flatMap((entry) => [entry.outputName, entry.jsonName]));
  let candidate = base + suffix;
  for (let n = 2; taken.has(candidate); n++) candidate = `${base} (${n})${suffix}`;
  return candidate;
}

function openDetails(entry, open) {
  entry.details.hidden = !open;
  entry.toggle.setAttribute('aria-expanded', String(open));
  entry.toggle.textContent = open ? 'Hide' : 'Details';
}

function downloadLink(name, bytes, type, className) {
  const link = element('a', { class: className, download: name }, 'Download ' + name);
  link.href = URL.createObjectURL(new Blob([bytes], { type }));
  return link;
}

// The metadata text, folded, with a search that shows the lines holding what is typed.
function metadataBox(entry, text) {
  const box = element('pre', { class: 'metadata', tabindex: '0', 'aria-label': 'Metadata of ' + entry.name });
  box.textContent = text;
  const search = element('input', { type: 'search', class: 'search', placeholder: 'Lines holding…',
    'aria-label': 'Search the metadata of ' + entry.name });
  search.addEventListener('input', () => {
    const wanted = search.value.toLowerCase();
    box.textContent = wanted ? text.split('\n').filter((line) => line.toLowerCase().includes(wanted)).join('\n') : text;
  });
  return element('details', { class: 'text' }, element('summary', {}, 'Metadata text'), search, box);
}

function finish(entry, result) {
  entry.result = result;
  const { status, console: lines, bytes, outputName, json, jsonName } = result;
  const consoleText = lines.map(({ text }) => text).join('');
  const errors = lines.filter(({ stream }) => stream === 'err').map(({ text }) => text).join('').trim();
  const cell = entry.details.firstChild;
  cell.replaceChildren(element('pre', { class: 'console', 'aria-label': 'Console of ' + entry.name }, consoleText));
  if (result.milliseconds !== undefined) entry.body.dataset.milliseconds = result.milliseconds.toFixed(1);
  if (result.bytesRead !== undefined) entry.body.dataset.bytesRead = String(result.bytesRead);
  const { kind, text, line } = outcome(result, errors);
  entry.outcome = kind;
  entry.body.dataset.outcome = kind;
  setStatus(entry, String(status), text);
  if (kind === 'failed') {
    entry.statusCell.classList.add('error');
    return;
  }
  entry.size = bytes.length;
  entry.sizeCell.textContent = bytes.length.toLocaleString('en') + ' bytes';
  const downloads = element('p', { class: 'downloads' }, downloadLink(outputName, bytes, 'text/plain', 'download'));
  if (kind === 'empty') entry.body.dataset.empty = '';
  cell.append(downloads);
  if (bytes.length > 0) cell.append(metadataBox(entry, new TextDecoder().decode(bytes)));
  if (line && !line.error) {
    entry.json = json.text;
    downloads.append(downloadLink(jsonName, json.text, 'application/json', 'download-json'));
    cell.append(element('details', { class: 'text' }, element('summary', {}, 'JSON'),
      element('pre', { class: 'json', tabindex: '0', 'aria-label': 'JSON of ' + entry.name }, json.text)));
    const { time, footprint } = describe(JSON.parse(json.text));
    entry.time = time;
    entry.timeCell.textContent = time;
    entry.footprint = footprint;
    entry.footprintCell.textContent = footprint ? footprint.kind : '';
    if (footprint) drawFootprint(entry);
  } else {
    cell.append(element('p', { class: 'error' }, 'hdfmdx-json: ' + (json.errors || 'ended with status ' + json.status)));
  }
  if (sort.key !== 'name') order();
}

function removeEntry(entry) {
  entry.body.remove();
  if (entry.shape) entry.shape.remove();
  granules.delete(entry.name);
}

function add(files) {
  if (input.disabled || files.length === 0) return;
  if ([...granules.values()].every((entry) => entry.result)) started = performance.now();
  for (const file of files) {
    const old = granules.get(file.name);
    if (old) removeEntry(old);
    const entry = { id: nextId++, name: file.name, file, result: null, size: -1, time: '' };
    entry.outputName = resultName(file.name, '.met');
    entry.jsonName = resultName(file.name, '.json');
    entry.toggle = element('button', { type: 'button', class: 'toggle', 'aria-expanded': 'false' }, 'Details');
    entry.statusCell = element('td', { class: 'status' }, 'queued');
    entry.sizeCell = element('td', { class: 'size' });
    entry.timeCell = element('td', { class: 'time' });
    entry.footprintCell = element('td', { class: 'footprint' });
    entry.row = element('tr', { class: 'row' }, element('th', { scope: 'row', class: 'name' }, entry.toggle, ' ', file.name),
      entry.statusCell, entry.sizeCell, entry.timeCell, entry.footprintCell);
    entry.details = element('tr', { class: 'details', hidden: '' }, element('td', { colspan: '5' }));
    entry.body = element('tbody', { class: 'result', 'data-granule': file.name, 'data-status': 'queued' }, entry.row, entry.details);
    entry.toggle.addEventListener('click', () => openDetails(entry, entry.details.hidden));
    granules.set(file.name, entry);
    queue.push(entry);
  }
  table.hidden = false;
  actions.hidden = false;
  order();
  dispatch();
}

// The rows in the order of the sort: by name, status, size of the metadata or time.
function order() {
  const rank = (entry) => (!entry.result ? 4 : { failed: 3, partial: 2, empty: 1, done: 0 }[entry.outcome]);
  const keys = { name: (e) => e.name, status: rank, size: (e) => e.size, time: (e) => e.time };
  const key = keys[sort.key];
  const compare = (a, b) => {
    const x = key(a);
    const y = key(b);
    return (x < y ? -1 : x > y ? 1 : a.name < b.name ? -1 : a.name > b.name ? 1 : 0) * sort.direction;
  };
  for (const entry of [...granules.values()].sort(compare)) table.append(entry.body);
  table.querySelectorAll('th[scope=col]').forEach((th) => {
    const button = th.querySelector('button');
    if (button && button.dataset.sort === sort.key) th.setAttribute('aria-sort', sort.direction > 0 ? 'ascending' : 'descending');
    else th.removeAttribute('aria-sort');
  });
}

// Every result, in the order of the granules' names.
function finished() {
  return [...granules.values()].filter((entry) => entry.result && entry.outcome !== 'failed')
    .sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
}

function save(blob, name) {
  const link = element('a', { download: name, hidden: '' });
  link.href = URL.createObjectURL(blob);
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

function jsonLines(entries) {
  return entries.filter((entry) => entry.json).map((entry) => entry.json).join('');
}

document.getElementById('download-all').addEventListener('click', () => {
  const entries = finished();
  const encoder = new TextEncoder();
  const files = [];
  for (const entry of entries) {
    files.push({ name: entry.result.outputName, bytes: entry.result.bytes });
    if (entry.json) files.push({ name: entry.result.jsonName, bytes: encoder.encode(entry.json) });
  }
  files.push({ name: 'hdfmdx.jsonl', bytes: encoder.encode(jsonLines(entries)) });
  save(zipArchive(files), 'hdfmdx-metadata.zip');
});
document.getElementById('download-jsonl').addEventListener('click', () => {
  save(new Blob([jsonLines(finished())], { type: 'application/jsonl' }), 'hdfmdx.jsonl');
});
document.getElementById('clear').addEventListener('click', () => {
  [...granules.values()].forEach(removeEntry);
  queue.length = 0;
  table.hidden = true;
  actions.hidden = true;
  map.hidden = true;
  progress();
});
table.querySelector('thead').addEventListener('click', (event) => {
  const button = event.target.closest('button[data-sort]');
  if (!button) return;
  sort = { key: button.dataset.sort, direction: sort.key === button.dataset.sort ? -sort.direction : 1 };
  order();
});

input.addEventListener('change', (event) => {
  add([...event.target.files]);
  event.target.value = '';
});
document.addEventListener('dragover', (event) => { event.preventDefault(); document.body.classList.add('dragging'); });
document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
document.addEventListener('drop', (event) => {
  event.preventDefault();
  document.body.classList.remove('dragging');
  add([...event.dataTransfer.files]);
});

document.getElementById('land').setAttribute('d', typeof LAND === 'string' ? LAND : '');
startWorkers();
