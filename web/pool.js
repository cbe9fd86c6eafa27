// The workers: a few of them, each given one granule at a time from a
// queue; the page is ready once every one has compiled the programs. A
// granule that runs past the time limit, or is cancelled while it runs, has
// its worker ended and replaced by a new one, which takes the next granule
// once it has compiled the programs.

export class Pool {
  // size workers; ready() once all have started, failed(message) if one
  // cannot, start(entry) as each granule is handed to a worker,
  // done(entry, result) for each granule run, ended(entry, why, detail)
  // for one ended by the time limit ('limit'), cancelled ('cancelled') or
  // whose server failed it ('unreadable', detail: the worker's message),
  // current(entry) whether a queued granule is still wanted, and limit()
  // the time limit in seconds.
  constructor(size, { ready, failed, start, done, ended, current, limit }) {
    this.slots = [];
    this.queue = [];
    Object.assign(this, { ready, failed, start, done, ended, current, limit, size, started: 0, isReady: false });
    for (let i = 0; i < size; i++) {
      const slot = { worker: null, entry: null, ready: false, timer: null };
      this.slots.push(slot);
      if (!this.spawn(slot)) return;
    }
  }

  // A new worker in slot; false when none can start.
  spawn(slot) {
    try {
      slot.worker = new Worker('worker.js');
    } catch (error) {
      this.failed('hdfmdx could not start its worker: ' + error.message);
      return false;
    }
    slot.ready = false;
    const worker = slot.worker;
    worker.onerror = (event) => this.failed('hdfmdx could not start: ' + (event.message || 'its worker failed to load'));
    worker.onmessage = ({ data }) => {
      if (worker !== slot.worker) return; // ended, replaced
      if ('ready' in data) {
        if (!data.ready) {
          this.failed('hdfmdx could not start: ' + data.error);
          return;
        }
        slot.ready = true;
        if (++this.started === this.size && !this.isReady) {
          this.isReady = true;
          this.ready();
        }
        this.dispatch();
        return;
      }
      const entry = slot.entry;
      clearTimeout(slot.timer);
      slot.entry = null;
      if (entry && entry.id === data.id && this.current(entry)) {
        if (data.failure) this.ended(entry, 'unreadable', data.failure);
        else this.done(entry, data);
      }
      this.dispatch();
    };
    return true;
  }

  push(entry) {
    this.queue.push(entry);
  }

  clear() {
    this.queue.length = 0;
    for (const slot of this.slots) if (slot.entry) this.end(slot, null);
  }

  // Ends the granule slot runs (why: 'limit', 'cancelled', or null for one
  // no longer wanted) and puts a new worker in its place.
  end(slot, why) {
    const entry = slot.entry;
    clearTimeout(slot.timer);
    slot.entry = null;
    slot.worker.terminate();
    this.started--;
    this.spawn(slot);
    if (entry && why && this.current(entry)) this.ended(entry, why);
  }

  // Cancels a queued or running granule; true when it was one.
  cancel(entry) {
    const queued = this.queue.indexOf(entry);
    if (queued >= 0) {
      this.queue.splice(queued, 1);
      this.ended(entry, 'cancelled');
      return true;
    }
    const slot = this.slots.find((s) => s.entry === entry);
    if (!slot) return false;
    this.end(slot, 'cancelled');
    return true;
  }

  cancelAll() {
    for (const entry of [...this.queue]) this.cancel(entry);
    for (const slot of this.slots) if (slot.entry) this.end(slot, 'cancelled');
  }

  // Hands queued granules to idle workers that have started.
  dispatch() {
    for (const slot of this.slots) {
      while (slot.ready && !slot.entry && this.queue.length > 0) {
        const entry = this.queue.shift();
        if (!this.current(entry)) continue; // replaced or cleared while it waited
        slot.entry = entry;
        this.start(entry);
        const seconds = this.limit();
        slot.timer = setTimeout(() => { if (slot.entry === entry) this.end(slot, 'limit'); }, seconds * 1000);
        // The programs run on the file by its own name, beside their output.
        const bare = (name) => name.slice(name.lastIndexOf('/') + 1);
        // The records link it as the user named it: its URL, or its path from the folder.
        slot.worker.postMessage({ id: entry.id, file: entry.file, url: entry.url, name: bare(entry.name),
          outputName: bare(entry.outputName), jsonName: bare(entry.jsonName), link: entry.url || entry.name });
      }
    }
  }
}
