// The page: granules chosen or dropped go to the worker one at a time; each
// gets a result with the run's console lines, its metadata text and a
// download of its exact bytes, and its JSON with a download of that, or,
// where the tool failed, its message.
'use strict';

const worker = new Worker('worker.js');
const results = document.getElementById('results');
const state = document.getElementById('state');
const pending = new Map();
let nextId = 0;
let queued = 0;

worker.onmessage = ({ data }) => {
  if ('ready' in data) {
    state.textContent = data.ready ? 'Ready: choose or drop granules.' : 'hdfmdx could not load: ' + data.error;
    document.body.dataset.ready = data.ready ? String(Math.round(performance.now())) : 'failed';
    return;
  }
  show(pending.get(data.id), data);
  pending.delete(data.id);
  queued -= 1;
  state.textContent = queued > 0 ? queued + ' granule(s) still running…' : 'Done.';
};

function element(tag, attributes, text) {
  const node = document.createElement(tag);
  Object.entries(attributes).forEach(([name, value]) => node.setAttribute(name, value));
  if (text !== undefined) node.textContent = text;
  return node;
}

function show(section, { status, console, bytes, bytesRead, milliseconds, outputName, json, jsonName }) {
  section.querySelector('.running').remove();
  const lines = console.map(({ text }) => text).join('');
  section.append(element('pre', { class: 'console', 'aria-label': 'Console' }, lines));
  const errors = console.filter(({ stream }) => stream === 'err').map(({ text }) => text).join('');
  if (errors) section.append(element('p', { class: 'error' }, errors));
  if (status === 0 && bytes) {
    const link = element('a', { class: 'download', download: outputName }, 'Download ' + outputName);
    link.href = URL.createObjectURL(new Blob([bytes], { type: 'text/plain' }));
    const text = new TextDecoder().decode(bytes);
    section.append(link, element('pre', { class: 'metadata', tabindex: '0', 'aria-label': 'Metadata of ' + section.dataset.granule },
      text || '(no metadata attributes: the output is empty)'));
  }
  if (json && json.status === 0) {
    const link = element('a', { class: 'download-json', download: jsonName }, 'Download ' + jsonName);
    link.href = URL.createObjectURL(new Blob([json.text], { type: 'application/json' }));
    section.append(link, element('pre', { class: 'json', tabindex: '0', 'aria-label': 'JSON of ' + section.dataset.granule },
      json.text));
  } else if (json) {
    section.append(element('p', { class: 'error' }, json.errors));
  }
  if (bytesRead !== undefined) section.dataset.bytesRead = String(bytesRead);
  if (milliseconds !== undefined) section.dataset.milliseconds = milliseconds.toFixed(1);
  section.dataset.status = String(status);
}

function run(files) {
  for (const file of files) {
    const section = element('section', { class: 'result', 'data-granule': file.name });
    section.append(element('h2', {}, file.name), element('p', { class: 'running' }, 'Running…'));
    results.append(section);
    const id = nextId++;
    pending.set(id, section);
    queued += 1;
    worker.postMessage({ id, file });
  }
  state.textContent = queued + ' granule(s) running…';
}

document.getElementById('granules').addEventListener('change', (event) => {
  run(event.target.files);
  event.target.value = '';
});
document.addEventListener('dragover', (event) => { event.preventDefault(); document.body.classList.add('dragging'); });
document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
document.addEventListener('drop', (event) => {
  event.preventDefault();
  document.body.classList.remove('dragging');
  run(event.dataTransfer.files);
});
