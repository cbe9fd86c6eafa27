// The page: granules chosen or dropped wait in a queue that a few workers
// take one granule at a time from (pool.js); each is a row of the summary
// (table.js), its footprint on the map (map.js, from footprint.js), and its
// results downloadable one by one or all at once (downloads.js).
import { Pool } from './pool.js';
import { addRow, finish, hideTable, onSort, openDetails, order, setStatus } from './table.js';
import { drawFootprint, hideMap, showLand } from './map.js';
import { resultName, saveAll, saveJsonLines } from './downloads.js';

const input = document.getElementById('granules');
const state = document.getElementById('state');
const actions = document.getElementById('actions');
const POOL = Math.max(1, Math.min(navigator.hardwareConcurrency || 2, 4));
const granules = new Map(); // name -> entry
let nextId = 0;
let started = 0;
let sort = { key: 'name', direction: 1 };
let pool = null;

function failed(message) {
  state.textContent = message;
  state.classList.add('error');
  document.body.dataset.ready = 'failed';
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

const openRow = (entry) => {
  openDetails(entry, true);
  entry.toggle.focus();
};

function dispatch() {
  pool.dispatch();
  progress();
}

function startPool() {
  document.body.dataset.started = '';
  pool = new Pool(POOL, {
    ready: () => {
      if (document.body.dataset.ready === 'failed') return;
      input.disabled = false;
      state.textContent = 'Ready: choose or drop granules.';
      document.body.dataset.ready = String(Math.round(performance.now()));
    },
    failed,
    start: (entry) => setStatus(entry, 'running', 'running…'),
    current: (entry) => granules.get(entry.name) === entry,
    done: (entry, result) => {
      finish(entry, result, (drawn) => drawFootprint(drawn, openRow));
      if (sort.key !== 'name') order(granules.values(), sort);
      progress();
    },
  });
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
    entry.outputName = resultName(file.name, '.met', granules.values());
    entry.jsonName = resultName(file.name, '.json', granules.values());
    addRow(entry);
    granules.set(file.name, entry);
    pool.push(entry);
  }
  actions.hidden = false;
  order(granules.values(), sort);
  dispatch();
}

// Every result, in the order of the granules' names.
function finished() {
  return [...granules.values()].filter((entry) => entry.result && entry.outcome !== 'failed')
    .sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
}

document.getElementById('download-all').addEventListener('click', () => saveAll(finished()));
document.getElementById('download-jsonl').addEventListener('click', () => saveJsonLines(finished()));
document.getElementById('clear').addEventListener('click', () => {
  [...granules.values()].forEach(removeEntry);
  pool.clear();
  hideTable();
  actions.hidden = true;
  hideMap();
  progress();
});
onSort((key) => {
  sort = { key, direction: sort.key === key ? -sort.direction : 1 };
  order(granules.values(), sort);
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

showLand(typeof LAND === 'string' ? LAND : '');
startPool();
