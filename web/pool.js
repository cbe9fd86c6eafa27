// The workers: a few of them, each given one granule at a time from a
// queue; the page is ready once every one has compiled the programs.

export class Pool {
  // size workers; ready() once all have started, failed(message) if one
  // cannot, start(entry) as each granule is handed to a worker,
  // done(entry, result) for each granule run, current(entry) whether a
  // queued granule is still wanted.
  constructor(size, { ready, failed, start, done, current }) {
    this.slots = [];
    this.queue = [];
    this.start = start;
    this.current = current;
    let started = 0;
    for (let i = 0; i < size; i++) {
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
          if (!data.ready) failed('hdfmdx could not start: ' + data.error);
          else if (++started === size) ready();
          return;
        }
        const entry = slot.entry;
        slot.entry = null;
        if (entry && entry.id === data.id && current(entry)) done(entry, data);
        this.dispatch();
      };
      this.slots.push(slot);
    }
  }

  push(entry) {
    this.queue.push(entry);
  }

  clear() {
    this.queue.length = 0;
  }

  // Hands queued granules to idle workers.
  dispatch() {
    for (const slot of this.slots) {
      while (!slot.entry && this.queue.length > 0) {
        const entry = this.queue.shift();
        if (!this.current(entry)) continue; // replaced or cleared while it waited
        slot.entry = entry;
        this.start(entry);
        slot.worker.postMessage({ id: entry.id, file: entry.file, outputName: entry.outputName, jsonName: entry.jsonName });
      }
    }
  }
}
