// The page: granules chosen or dropped wait in a queue that a few workers
// take one granule at a time from (pool.js), each within the time limit
// and each cancellable; each is a row of the summary (table.js), its
// footprint on the map (map.js, from footprint.js), and its results
// downloadable one by one or all at once, with the table of every
// granule (downloads.js).
import { Pool } from './pool.js';
import { addRow, endRow, finish, hideTable, onSort, openDetails, order, setStatus, skipRow } from './table.js';
import { drawFootprint, hideMap, removeFootprint, showLand } from './map.js';
import { resultName, saveAll, saveCsv, saveJsonLines } from './downloads.js';
import { notGranule, walk } from './folders.js';

const input = document.getElementById('granules');
const folderInput = document.getElementById('folder');
const state = document.getElementById('state');
const actions = document.getElementById('actions');
const limitInput = document.getElementById('limit');
const urlInput = document.getElementById('url');
const urlButton = document.getElementById('read-url');
const urlError = document.getElementById('url-error');
// The time limit of a granule, in seconds: 60 unless the page says another.
const limit = () => (Number(limitInput.value) >= 1 ? Math.round(Number(limitInput.value)) : 60);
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
    const cancelled = all.filter((entry) => entry.outcome === 'cancelled').length;
    state.textContent = `Done: ${done} granule${done === 1 ? '' : 's'}` + (failures ? `, ${failures} failed` : '') +
      (cancelled ? `, ${cancelled} cancelled` : '') + '.';
    return;
  }
  // The time left, from the granules that ran to their end, for those that can still finish.
  const ran = all.filter((entry) => entry.result && !entry.result.ended).length;
  const seconds = ran > 0 ? ((performance.now() - started) / 1000 / ran) * (all.length - done) : null;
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
      [input, folderInput, urlInput, urlButton].forEach((control) => { control.disabled = false; });
      state.textContent = 'Ready: choose or drop granules.';
      document.body.dataset.ready = String(Math.round(performance.now()));
    },
    failed,
    start: (entry) => setStatus(entry, 'running', 'running…'),
    current: (entry) => granules.get(entry.name) === entry,
    limit,
    ended: (entry, why, detail) => {
      endRow(entry, why, why === 'limit' ? limit() : detail);
      progress();
    },
    done: (entry, result) => {
      finish(entry, result, (drawn) => drawFootprint(drawn, openRow));
      if (sort.key !== 'name') order(granules.values(), sort);
      progress();
    },
  });
}

function removeEntry(entry) {
  entry.body.remove();
  removeFootprint(entry);
  granules.delete(entry.name);
}

// files: { file or url, name, fromFolder, error } each, the name its path
// from the folder it was picked or dropped in (that folder's name first),
// the file's own name, or a URL's host and path; a file of a folder that
// its first bytes say is no granule is skipped, one that cannot be read
// (error) fails.
async function add(files) {
  if (input.disabled || files.length === 0) return;
  if ([...granules.values()].every((entry) => entry.result)) started = performance.now();
  for (const { file, url, name, fromFolder, error } of files) {
    const old = granules.get(name);
    if (old) removeEntry(old);
    const entry = { id: nextId++, name, file, url, result: null, size: -1, time: '' };
    entry.outputName = resultName(name, '.met', granules.values());
    entry.jsonName = resultName(name, '.json', granules.values());
    addRow(entry, (cancelled) => {
      pool.cancel(cancelled);
      progress();
    });
    granules.set(name, entry);
    if (error) {
      endRow(entry, 'unreadable', error);
      continue;
    }
    const why = fromFolder ? await notGranule(file) : null;
    if (why) {
      skipRow(entry, why);
      continue;
    }
    pool.push(entry);
  }
  actions.hidden = false;
  order(granules.values(), sort);
  dispatch();
}

// Every result, in the order of the granules' names.
function finished() {
  return [...granules.values()].filter((entry) => entry.result && !['failed', 'cancelled', 'skipped'].includes(entry.outcome))
    .sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
}

// Every granule picked, in the order of their names.
const every = () => [...granules.values()].sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));

document.getElementById('download-all').addEventListener('click', () => saveAll(finished(), every()));
document.getElementById('download-csv').addEventListener('click', () => saveCsv(every()));
document.getElementById('cancel-all').addEventListener('click', () => {
  pool.cancelAll();
  progress();
});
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
  add([...event.target.files].map((file) => ({ file, name: file.name, fromFolder: false })));
  event.target.value = '';
});
folderInput.addEventListener('change', (event) => {
  add([...event.target.files].map((file) => ({ file, name: file.webkitRelativePath || file.name, fromFolder: true })));
  event.target.value = '';
});
// A granule on a server, named by its host and path as wget -x would
// store it: the programs see its last part.
function readUrl() {
  let url = null;
  try {
    url = new URL(urlInput.value.trim());
  } catch (error) {
    url = null;
  }
  urlError.hidden = Boolean(url && /^https?:$/.test(url.protocol));
  if (!urlError.hidden) {
    urlError.textContent = 'Give the URL of a granule on a web server: http:// or https://.';
    return;
  }
  const decoded = (part) => {
    try {
      return decodeURIComponent(part).replace(/[/\\]/g, '_');
    } catch (error) {
      return part;
    }
  };
  const parts = url.pathname.split('/').filter(Boolean).map(decoded);
  if (parts.length === 0) parts.push('granule');
  add([{ url: url.href, name: [url.hostname, ...parts].join('/'), fromFolder: false }]);
  urlInput.value = '';
}
urlButton.addEventListener('click', readUrl);
urlInput.addEventListener('keydown', (event) => { if (event.key === 'Enter') { event.preventDefault(); readUrl(); } });

document.addEventListener('dragover', (event) => { event.preventDefault(); document.body.classList.add('dragging'); });
document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
document.addEventListener('drop', (event) => {
  event.preventDefault();
  document.body.classList.remove('dragging');
  // The entries are taken now: the drop's items are gone once it returns.
  const entries = [...event.dataTransfer.items].map((item) => item.webkitGetAsEntry && item.webkitGetAsEntry());
  if (entries.some((entry) => entry && entry.isDirectory)) {
    walk(entries.filter(Boolean)).then(add);
  } else {
    add([...event.dataTransfer.files].map((file) => ({ file, name: file.name, fromFolder: false })));
  }
});

showLand(typeof LAND === 'string' ? LAND : '');
startPool();
