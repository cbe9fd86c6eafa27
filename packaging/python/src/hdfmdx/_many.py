"""read_many: hdfmdx-json over many granules, a bounded number of runs at
once, the results in the order of the paths, and a progress bar on a
terminal."""

from __future__ import annotations

import collections
import concurrent.futures
import json
import os
import subprocess
import sys
import threading
import time
from dataclasses import dataclass
from pathlib import Path
from typing import Any, Callable, Deque, Dict, Iterable, Iterator, List, Optional, TextIO, Tuple

from ._programs import RECORDS, HdfmdxError, Runs, StrPath, document, program
from ._ranges import is_remote


@dataclass(frozen=True)
class Result:
    """One granule's outcome: its ``document`` (the dict ``read`` gives) or
    its ``error``; exactly one of them is None."""

    path: str
    document: Optional[Dict[str, Any]] = None
    error: Optional[HdfmdxError] = None


def _cpus() -> int:
    try:
        return len(os.sched_getaffinity(0))  # type: ignore[attr-defined]
    except AttributeError:
        return os.cpu_count() or 1


# With more than EACH runs at once, read_many reads URLs in helper
# processes (_helper.py), up to EACH at once in each: fetching and serving
# a granule by ranges take several milliseconds of an interpreter's lock,
# so that one process serves about a hundred granules a second however
# many run at once (docs/performance.md). Each URL waits here for the
# first free run: a ready helper's or, while none is ready (a fraction of
# a second: an interpreter and its imports), one of up to BOOT in this
# process.
EACH = 4
BOOT = 2 * EACH

# The helper, started on the package this module belongs to, wherever
# that is imported from; the package's own __init__ is not run there (the
# helper needs none of it, and its imports would delay the first granule).
START = """import importlib.util, sys
spec = importlib.util.spec_from_file_location("hdfmdx", sys.argv[1], submodule_search_locations=[])
sys.modules["hdfmdx"] = importlib.util.module_from_spec(spec)
from hdfmdx._helper import main
sys.exit(main(sys.argv[2:]))
"""

# A URL waiting for a run: its path, its future, and the helper's request.
_Waiting = Tuple[str, concurrent.futures.Future, list]


class _Helper:
    """One helper process and the requests it has not answered, each
    answered on a thread of this process as the helper writes it; it takes
    requests once it has said it is ready."""

    def __init__(self, each: int, owner: "_Helpers", scheme: str):
        self.owner, self.each = owner, each
        self.pending: Dict[int, Tuple[str, concurrent.futures.Future]] = {}
        self.process = subprocess.Popen(
            [sys.executable, "-c", START, str(Path(__file__).resolve().parent / "__init__.py"),
             program("hdfmdx-json"), str(each), scheme], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.alive, self.ready = True, False
        self.thread = threading.Thread(target=self._read, name="hdfmdx-helper", daemon=True)
        self.thread.start()

    def free(self) -> bool:
        """Whether it takes another request now (under the lock)."""
        return self.alive and self.ready and len(self.pending) < self.each

    def send(self, ident: int, path: str, future: concurrent.futures.Future, request: bytes) -> None:
        """Asks for path (under the lock)."""
        self.pending[ident] = (path, future)
        try:
            self.process.stdin.write(request)
            self.process.stdin.flush()
        except OSError:
            pass  # the helper has ended: its reader answers what it holds

    def _read(self) -> None:
        stream = self.process.stdout
        try:
            if stream.readline() != b"ready\n":
                raise ValueError("not ready")
            with self.owner.lock:
                self.ready = True
            self.owner.dispatch()
            while True:
                header = stream.readline()
                if not header:
                    break
                ident, word, length = header.split()
                body = stream.read(int(length))
                if len(body) != int(length):
                    break  # it ended in the middle of an answer
                with self.owner.lock:
                    path, future = self.pending.pop(int(ident))
                future.set_result(_answered(path, word, body))
                self.owner.dispatch()
        except (ValueError, KeyError):
            # Not as a helper writes: it is ended, so that what it held
            # is answered below rather than waited for.
            self.process.kill()
        except OSError:
            pass
        status = self.process.wait()
        with self.owner.lock:
            self.alive = False
            left, self.pending = list(self.pending.values()), {}
        for path, future in left:
            future.set_result(Result(path, error=HdfmdxError(
                path, f"not read: the process reading it for read_many ended with status {status}", None)))
        self.owner.dispatch()

    def close(self) -> None:
        """Tells the helper to stop its runs and end."""
        try:
            self.process.stdin.close()
        except OSError:
            pass

    def wait(self) -> None:
        """Waits for it to end, or ends it."""
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
        self.thread.join()
        self.process.stdout.close()


def _answered(path: str, word: bytes, body: bytes) -> Result:
    if word == b"ok":
        return Result(path, document=json.loads(body))
    fields = json.loads(body)
    return Result(path, error=HdfmdxError(path, fields["message"], fields["status"],
                                          fields["output"].encode("latin-1"), fields["kind"], fields["outcome"]))


class _Helpers:
    """The URLs of one read_many: each waits for the first free run of the
    helper processes, started at its first URL (as many as workers need at
    EACH a process, no more than the CPUs), or, while none is ready, of
    ``here`` in this process (up to BOOT at once, on executor)."""

    def __init__(self, workers: int, here: Optional[Callable[..., Result]] = None,
                 executor: Optional[concurrent.futures.Executor] = None):
        self.count = max(1, min(_cpus(), -(-workers // EACH)))
        self.each = -(-workers // self.count)
        self.workers, self.here, self.executor, self.local = workers, here, executor, 0
        self.helpers: List[_Helper] = []
        self.waiting: Deque[_Waiting] = collections.deque()
        self.lock = threading.Lock()
        self.asked = 0
        self.stopped = False

    def submit(self, path: str, timeout: Optional[float], memory: Optional[int],
               record: Optional[str]) -> concurrent.futures.Future:
        future: concurrent.futures.Future = concurrent.futures.Future()
        future.set_running_or_notify_cancel()  # answered whatever happens
        with self.lock:
            if not self.helpers:
                # The first URL's scheme, never the URL, which may hold a
                # token: a command line is anyone's to read.
                scheme = path.split("://", 1)[0]
                self.helpers = [_Helper(self.each, self, scheme) for _ in range(self.count)]
            self.waiting.append((path, future, [path, timeout, memory, record]))
        self.dispatch()
        return future

    def dispatch(self) -> None:
        """Gives waiting URLs to free runs, no more than workers at once: a
        ready helper's, the one with the fewest, else, while no helper that
        is still there is ready, one here; with no helper left and none
        here, a URL fails."""
        ended: List[_Waiting] = []
        with self.lock:
            while self.waiting and not self.stopped:
                if self.local + sum(len(helper.pending) for helper in self.helpers) >= self.workers:
                    break
                alive = [helper for helper in self.helpers if helper.alive]
                free = [helper for helper in alive if helper.free()]
                here = BOOT if self.here is not None and not any(helper.ready for helper in alive) else 0
                path, future, asked = self.waiting[0]
                if free:
                    self.waiting.popleft()
                    request = json.dumps([self.asked] + asked).encode() + b"\n"
                    min(free, key=lambda helper: len(helper.pending)).send(self.asked, path, future, request)
                    self.asked += 1
                elif self.local < here:
                    self.waiting.popleft()
                    self.local += 1
                    self.executor.submit(self._here, path, future, asked)  # type: ignore[union-attr]
                elif not alive and here == 0:
                    ended.append(self.waiting.popleft())
                else:
                    break
        for path, future, _ in ended:
            future.set_result(Result(path, error=HdfmdxError(
                path, "not read: every process reading URLs for read_many has ended", None)))

    def _here(self, path: str, future: concurrent.futures.Future, asked: list) -> None:
        try:
            future.set_result(self.here(*asked))  # type: ignore[misc]
        except BaseException as error:
            future.set_exception(error)
        finally:
            with self.lock:
                self.local -= 1
        self.dispatch()

    def stop(self) -> None:
        with self.lock:
            self.stopped = True
        for helper in self.helpers:
            helper.close()
        for helper in self.helpers:
            helper.wait()


class _Progress:
    """A line on a terminal: a bar where the number of granules is known,
    the count, the rate and the time left."""

    def __init__(self, stream: TextIO, total: Optional[int]):
        self.stream, self.total, self.done = stream, total, 0
        self.started = self.shown = time.monotonic()

    def step(self) -> None:
        self.done += 1
        now = time.monotonic()
        if now - self.shown >= 0.1 or self.done == self.total:
            self.shown = now
            self.draw(now)

    def draw(self, now: float) -> None:
        rate = self.done / max(now - self.started, 1e-9)
        if self.total:
            filled = 30 * self.done // self.total
            left = (self.total - self.done) / rate if rate > 0 else 0.0
            line = (f"[{'#' * filled}{'.' * (30 - filled)}] {self.done}/{self.total} granules, "
                    f"{rate:.1f}/s, {int(left) // 60}:{int(left) % 60:02d} left")
        else:
            line = f"{self.done} granules, {rate:.1f}/s"
        self.stream.write("\r" + line + "\x1b[K")
        self.stream.flush()

    def close(self) -> None:
        self.stream.write("\n")
        self.stream.flush()


def read_many(paths: Iterable[StrPath], *, jobs: Optional[int] = None, timeout: Optional[float] = 600,
              memory: Optional[int] = None, progress: Optional[bool] = None,
              record: Optional[str] = None) -> Iterator[Result]:
    """Reads each granule of paths (local paths, or URLs read by ranges) as
    ``read`` does (with ``record`` ``"stac"``, ``"umm-g"`` or ``"summary"``,
    as ``stac_item``, ``umm_g`` or ``summary`` do: the Result's
    ``document`` is then the record) and
    yields a Result for each, in the order of paths, while up to ``jobs``
    runs go on at once (by default, as many as the CPUs this process may
    use).

    Each run is bounded: ``timeout`` seconds (None: no bound) and, on
    POSIX, ``memory`` bytes of address space (None: no bound). A granule
    that fails, crashes HDF4 or passes a bound gives a Result whose
    ``error`` says so; the others go on. ``progress=True`` draws a progress
    bar on the standard error stream when that is a terminal. Leaving the
    loop early, or Ctrl-C, stops every run still going.
    """
    if record is not None and record not in RECORDS:
        raise ValueError(f"record must be one of {', '.join(RECORDS)}, not {record!r}")
    workers = jobs if jobs is not None else _cpus()
    if workers < 1:
        raise ValueError("jobs must be at least 1")
    total = len(paths) if hasattr(paths, "__len__") else None  # type: ignore[arg-type]
    if total is not None:
        workers = max(1, min(workers, total))
    bar = _Progress(sys.stderr, total) if progress and sys.stderr.isatty() else None

    runs = Runs()
    program("hdfmdx-json")  # found once, here: sysconfig is not safe in threads

    def one(path: str, timeout: Optional[float] = timeout, memory: Optional[int] = memory,
            record: Optional[str] = record) -> Result:
        try:
            return Result(path, document=document(path, timeout, memory, runs, record))
        except HdfmdxError as error:
            return Result(path, error=error)

    pending: Deque[concurrent.futures.Future] = collections.deque()
    executor = concurrent.futures.ThreadPoolExecutor(max_workers=workers)
    helpers = _Helpers(workers, one, executor) if workers > EACH and sys.executable else None
    try:
        granules = iter(paths)
        for granule in granules:
            path = os.fspath(granule)
            if helpers is not None and is_remote(path):
                pending.append(helpers.submit(path, timeout, memory, record))
            else:
                pending.append(executor.submit(one, path))
            # Four times as many queued as run, so that a slow granule at
            # the head holds back no run for a while, and a million paths
            # never make a million futures.
            while len(pending) >= 4 * workers:
                yield _next(pending, bar)
        while pending:
            yield _next(pending, bar)
    finally:
        for future in pending:
            future.cancel()
        runs.stop()
        if helpers is not None:
            helpers.stop()
        executor.shutdown(wait=True)
        if bar is not None:
            bar.close()


def _next(pending: Deque[concurrent.futures.Future], bar: Optional[_Progress]) -> Result:
    result = pending.popleft().result()
    if bar is not None:
        bar.step()
    return result
