// What the page gives back: each result's name, its download links, and
// every result as one zip or one JSON Lines file.
import { element } from './dom.js';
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

// entries: the results, in the order of their names.
export function saveAll(entries) {
  const encoder = new TextEncoder();
  const files = [];
  for (const entry of entries) {
    files.push({ name: entry.result.outputName, bytes: entry.result.bytes });
    if (entry.json) files.push({ name: entry.result.jsonName, bytes: encoder.encode(entry.json) });
  }
  files.push({ name: 'hdfmdx.jsonl', bytes: encoder.encode(jsonLines(entries)) });
  save(zipArchive(files), 'hdfmdx-metadata.zip');
}

export function saveJsonLines(entries) {
  save(new Blob([jsonLines(entries)], { type: 'application/jsonl' }), 'hdfmdx.jsonl');
}
