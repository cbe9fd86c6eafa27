// What the page gives back: each result's name, its download links, and
// every result as one zip or one JSON Lines file.
import { element } from './dom.js';
import { COLUMNS } from './footprint.js';
import { zipArchive } from './zip.js';

// A result's name by the rule of docs/names.md, numbered as a browser
// numbers a download where another granule of the list has it already.
export function resultName(name, suffix, entries) {
  const base = name.endsWith('.hdf') ? name.slice(0, -4) : name;
  const taken = new Set([...entries].flatMap((entry) => [entry.outputName, entry.jsonName]));
  let candidate = base + suffix;
  for (let n = 2; taken.has(candidate); n++) candidate = `${base} (${n})${suffix}`;
  return candidate;
}

export function downloadLink(name, bytes, type, className) {
  const link = element('a', { class: className, download: name }, 'Download ' + name);
  link.href = URL.createObjectURL(new Blob([bytes], { type }));
  return link;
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

// A granule's record of mode, where it has one: a record mode writes the
// record or nothing.
export function recordOf(entry, mode) {
  return (entry.records && entry.records[mode]) || null;
}

// The footprints of entries as one GeoJSON FeatureCollection, a Feature
// each, with the summary's file, id and time range.
export function footprintCollection(entries) {
  const features = [];
  for (const { summary } of entries) {
    if (!summary || !summary.footprint) continue;
    features.push({ type: 'Feature', geometry: JSON.parse(summary.footprint),
      properties: { file: summary.file, id: summary.id, begin: summary.begin || null, end: summary.end || null,
        footprint_kind: summary.footprint_kind } });
  }
  return JSON.stringify({ type: 'FeatureCollection', features }) + '\n';
}

// A CSV field: quoted where it holds a comma, a quote or a line end.
const field = (value) => (/[",\r\n]/.test(String(value)) ? `"${String(value).replace(/"/g, '""')}"` : String(value));

// The table of every granule picked, whatever became of it, as CSV: the
// page's columns, each summary's values whole (its numbers as JavaScript
// writes them).
export function outcomesCsv(entries) {
  const rows = [['granule', 'outcome', 'message', ...COLUMNS.map(([key]) => key)]];
  for (const entry of entries) {
    const summary = entry.summary || {};
    rows.push([entry.name, entry.outcome || (entry.result ? '' : 'not run'), entry.message || '',
      ...COLUMNS.map(([key]) => (summary[key] === undefined ? '' : summary[key]))]);
  }
  return rows.map((row) => row.map(field).join(',')).join('\r\n') + '\r\n';
}

export function saveCsv(entries) {
  save(new Blob([outcomesCsv(entries)], { type: 'text/csv' }), 'hdfmdx-granules.csv');
}

// entries: the results, in the order of their names; every: every granule
// picked, for the table. Each granule's .met,
// JSON line, STAC Item and UMM-G record; then every JSON line, every STAC
// Item and every UMM-G record as JSON Lines, the footprints, and the table
// of every granule.
export function saveAll(entries, every) {
  const encoder = new TextEncoder();
  const files = [];
  const records = { stac: [], 'umm-g': [] };
  for (const entry of entries) {
    if (entry.result.bytes) files.push({ name: entry.outputName, bytes: entry.result.bytes });
    if (!entry.json) continue;
    files.push({ name: entry.jsonName, bytes: encoder.encode(entry.json) });
    for (const mode of ['stac', 'umm-g']) {
      const text = recordOf(entry, mode);
      if (!text) continue;
      files.push({ name: entry.jsonName.replace(/\.json$/, `.${mode}.json`), bytes: encoder.encode(text) });
      records[mode].push(text);
    }
  }
  files.push({ name: 'hdfmdx.jsonl', bytes: encoder.encode(jsonLines(entries)) });
  files.push({ name: 'stac-items.jsonl', bytes: encoder.encode(records.stac.join('')) });
  files.push({ name: 'umm-g.jsonl', bytes: encoder.encode(records['umm-g'].join('')) });
  files.push({ name: 'footprints.geojson', bytes: encoder.encode(footprintCollection(entries)) });
  files.push({ name: 'hdfmdx-granules.csv', bytes: encoder.encode(outcomesCsv(every)) });
  save(zipArchive(files), 'hdfmdx-metadata.zip');
}

export function saveJsonLines(entries) {
  save(new Blob([jsonLines(entries)], { type: 'application/jsonl' }), 'hdfmdx.jsonl');
}
