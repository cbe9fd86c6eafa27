// Before the page's modules: opened as a file, the page can load neither
// them nor its workers, and says so; a page whose modules did not load by
// the time it has loaded says that.
'use strict';

function startFailed(message) {
  const state = document.getElementById('state');
  state.textContent = message;
  state.classList.add('error');
  document.body.dataset.ready = 'failed';
}

if (location.protocol === 'file:') {
  document.addEventListener('DOMContentLoaded', () => startFailed('This page cannot run opened as a file: its ' +
    'modules, worker and WebAssembly need a web server. Serve its folder, for example with python3 -m http.server, ' +
    'and open it from there.'));
} else {
  window.addEventListener('load', () => {
    if (!('started' in document.body.dataset)) startFailed('hdfmdx could not start: its scripts did not load.');
  });
}
