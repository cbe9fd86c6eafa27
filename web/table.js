// The summary: a row for each granule (its name, outcome and message, then
// its short name, version, time range, bounding box and footprint kind, as
// its summary line gives them), sortable by each, that opens its console
// lines, its metadata text (folded, searchable) and its JSON, with
// downloads of each.
import { element } from './dom.js';
import { downloadLink } from './downloads.js';
import { COLUMNS, describe } from './footprint.js';

const table = document.getElementById('summary');
table.querySelector('thead tr').append(...COLUMNS.map(([key, heading]) => element('th', { scope: 'col' },
  element('button', { type: 'button', 'data-sort': key }, heading))));

export function setStatus(entry, status, text) {
  entry.body.dataset.status = status;
  entry.outcomeCell.textContent = entry.outcome || status;
  entry.statusCell.textContent = text;
  entry.message = text;
}

// A summary's value in its cell: as it is, but for the bounding box's
// degrees, rounded to hundredths.
const BOX = ['west', 'south', 'east', 'north'];
const shown = (key, value) => (value === undefined ? '' : BOX.includes(key) ? value.toFixed(2) : String(value));

// A file of a folder that is no granule, by its first bytes: not run.
export function skipRow(entry, why) {
  entry.result = { ended: 'skipped' };
  entry.outcome = 'skipped';
  entry.body.dataset.outcome = 'skipped';
  entry.cancel.hidden = true;
  setStatus(entry, 'skipped', 'skipped: ' + why);
}

// A granule ended before it finished: by the time limit (detail: the
// limit's seconds), cancelled, or not read at all ('unreadable', detail:
// why).
export function endRow(entry, why, detail) {
  entry.result = { ended: why };
  entry.outcome = why === 'cancelled' ? 'cancelled' : 'failed';
  entry.body.dataset.outcome = entry.outcome;
  entry.cancel.hidden = true;
  const text = { limit: `failed: did not finish within ${detail} s`, unreadable: `failed: cannot be read: ${detail}`,
    cancelled: 'cancelled' }[why];
  setStatus(entry, entry.outcome, text);
  if (entry.outcome === 'failed') entry.statusCell.classList.add('error');
}

// What a granule gave: failed (with why), partial, empty or done. hdfmdx's
// status says whether there is a .met; hdfmdx-json's line says the rest
// (docs/json.md): why a file that is no granule failed, and which chunks a
// partial one could not read. A granule whose line holds its metadata where
// hdfmdx, which reads HDF4 alone, made no .met (an HDF-EOS5 granule) is
// done or partial by its line, its JSON and records kept, with hdfmdx's
// words.
function outcome(result, errors) {
  let line = null;
  try {
    line = result.json && result.json.text ? JSON.parse(result.json.text) : null;
  } catch (error) {
    line = null;
  }
  const lost = () => [...(line.unread || []).map((name) => name + ' not read'),
    ...(line.unparsed || []).map((text) => `${text.group} not ODL (${text.message}, line ${text.line}, column ${text.column})`)];
  const read = line && !line.error && (line.outcome === 'metadata' || line.outcome === 'partial');
  if (result.status !== 0 || !result.bytes) {
    const why = errors || 'hdfmdx ended with status ' + result.status;
    if (read) {
      return line.outcome === 'partial' ? { kind: 'partial', text: `partial: ${lost().join('; ')}; no .met: ${why}`, line }
        : { kind: 'done', text: 'done: its JSON and records; no .met: ' + why, line };
    }
    const reason = line && line.error && line.error.kind !== 'text' ? line.error.message : errors;
    return { kind: 'failed', text: 'failed: ' + (reason || 'the program ended with status ' + result.status), line };
  }
  if (line && line.outcome === 'partial') return { kind: 'partial', text: 'partial: ' + lost().join('; '), line };
  if (result.bytes.length === 0) {
    // Metadata under other names (coremetadata, OldCoreMetadata.0, ...) is in the JSON.
    const others = line && line.documents ? [...new Set(line.documents.map((document) => document.group))] : [];
    return { kind: 'empty', line, text: 'empty: none of the thirty attributes exists in this file' +
      (others.length ? `; its JSON holds ${others.join(', ')}` : '') };
  }
  return { kind: 'done', text: 'done', line };
}

export function openDetails(entry, open) {
  entry.details.hidden = !open;
  entry.toggle.setAttribute('aria-expanded', String(open));
  entry.toggle.textContent = open ? 'Hide' : 'Details';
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

// draw(entry) draws a footprint the result has.
export function finish(entry, result, draw) {
  entry.result = result;
  entry.cancel.hidden = true;
  const { status, console: lines, bytes, json } = result;
  const { outputName, jsonName } = entry;
  const consoleText = lines.map(({ text }) => text).join('');
  const errors = lines.filter(({ stream }) => stream === 'err').map(({ text }) => text).join('').trim();
  const cell = entry.details.firstChild;
  cell.replaceChildren(element('pre', { class: 'console', 'aria-label': 'Console of ' + entry.name }, consoleText));
  if (result.milliseconds !== undefined) entry.body.dataset.milliseconds = result.milliseconds.toFixed(1);
  if (result.bytesRead !== undefined) entry.body.dataset.bytesRead = String(result.bytesRead);
  if (result.requests !== undefined) entry.body.dataset.requests = String(result.requests);
  const { kind, text, line } = outcome(result, errors);
  entry.outcome = kind;
  entry.body.dataset.outcome = kind;
  setStatus(entry, String(status), text);
  if (kind === 'failed') {
    entry.statusCell.classList.add('error');
    return;
  }
  const downloads = element('p', { class: 'downloads' });
  if (bytes) {
    downloads.append(downloadLink(outputName, bytes, 'text/plain', 'download'));
  }
  if (kind === 'empty') entry.body.dataset.empty = '';
  cell.append(downloads);
  if (bytes && bytes.length > 0) cell.append(metadataBox(entry, new TextDecoder().decode(bytes)));
  if (line && !line.error) {
    entry.json = json.text;
    downloads.append(downloadLink(jsonName, json.text, 'application/json', 'download-json'));
    cell.append(element('details', { class: 'text' }, element('summary', {}, 'JSON'),
      element('pre', { class: 'json', tabindex: '0', 'aria-label': 'JSON of ' + entry.name }, json.text)));
    entry.records = result.records || {};
    for (const [mode, suffix] of [['stac', '.stac.json'], ['umm-g', '.umm-g.json']]) {
      // A record mode's output is the record, or nothing.
      const record = entry.records[mode] && JSON.parse(entry.records[mode]);
      if (record) {
        downloads.append(downloadLink(jsonName.replace(/\.json$/, suffix), entry.records[mode], 'application/json',
          'download-' + mode));
      }
    }
    entry.summary = entry.records.summary ? JSON.parse(entry.records.summary) : null;
    const described = describe(entry.summary);
    entry.footprint = described && described.footprint;
    for (const [key] of COLUMNS) entry.cells[key].textContent = shown(key, entry.summary ? entry.summary[key] : undefined);
    if (entry.footprint) draw(entry);
  } else {
    cell.append(element('p', { class: 'error' }, 'hdfmdx-json: ' + (json.errors || 'ended with status ' + json.status)));
  }
}

// A row for a granule not yet run; open it with openDetails, cancel it
// with cancel(entry).
export function addRow(entry, cancel) {
  entry.toggle = element('button', { type: 'button', class: 'toggle', 'aria-expanded': 'false' }, 'Details');
  entry.cancel = element('button', { type: 'button', class: 'cancel', 'aria-label': 'Cancel ' + entry.name }, 'Cancel');
  entry.cancel.addEventListener('click', () => cancel(entry));
  entry.outcomeCell = element('td', { class: 'outcome' }, 'queued');
  entry.statusCell = element('td', { class: 'status' }, 'queued');
  entry.cells = Object.fromEntries(COLUMNS.map(([key]) => [key, element('td', { class: key.replace('_', '-') })]));
  entry.row = element('tr', { class: 'row' },
    element('th', { scope: 'row', class: 'name' }, entry.toggle, ' ', entry.cancel, ' ', entry.name),
    entry.outcomeCell, entry.statusCell, ...Object.values(entry.cells));
  entry.details = element('tr', { class: 'details', hidden: '' }, element('td', { colspan: String(COLUMNS.length + 3) }));
  entry.body = element('tbody', { class: 'result', 'data-granule': entry.name, 'data-status': 'queued' }, entry.row, entry.details);
  entry.toggle.addEventListener('click', () => openDetails(entry, entry.details.hidden));
  table.hidden = false;
}

// The rows in the order of sort: by name, outcome, message or a column of
// the summary; a granule without the value after those with one.
export function order(entries, sort) {
  const rank = (entry) => (!entry.result ? 6
    : { skipped: 5, cancelled: 4, failed: 3, partial: 2, empty: 1, done: 0 }[entry.outcome]);
  const keys = { name: (e) => e.name, outcome: rank, message: (e) => e.message || '' };
  for (const [column] of COLUMNS) keys[column] = (e) => (e.summary && e.summary[column] !== undefined ? e.summary[column] : null);
  const key = keys[sort.key];
  const missing = (x) => x === null || x === undefined;
  const compare = (a, b) => {
    const x = key(a);
    const y = key(b);
    if (missing(x) !== missing(y)) return missing(x) ? 1 : -1;
    return (x < y ? -1 : x > y ? 1 : a.name < b.name ? -1 : a.name > b.name ? 1 : 0) * sort.direction;
  };
  for (const entry of [...entries].sort(compare)) table.append(entry.body);
  table.querySelectorAll('th[scope=col]').forEach((th) => {
    const button = th.querySelector('button');
    if (button && button.dataset.sort === sort.key) th.setAttribute('aria-sort', sort.direction > 0 ? 'ascending' : 'descending');
    else th.removeAttribute('aria-sort');
  });
}

export function hideTable() {
  table.hidden = true;
}

export function onSort(handler) {
  table.querySelector('thead').addEventListener('click', (event) => {
    const button = event.target.closest('button[data-sort]');
    if (button) handler(button.dataset.sort);
  });
}
