"""read_many: hdfmdx-json over many granules, a bounded number of runs at
once, the results in the order of the paths, and a progress bar on a
terminal."""

from __future__ import annotations

import collections
import concurrent.futures
import os
import sys
import time
from dataclasses import dataclass
from typing import Any, Deque, Dict, Iterable, Iterator, Optional, TextIO

from ._programs import RECORDS, HdfmdxError, Runs, StrPath, document, program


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
    bar = _Progress(sys.stderr, total) if progress and sys.stderr.isatty() else None

    runs = Runs()
    program("hdfmdx-json")  # found once, here: sysconfig is not safe in threads

    def one(path: str) -> Result:
        try:
            return Result(path, document=document(path, timeout, memory, runs, record))
        except HdfmdxError as error:
            return Result(path, error=error)

    pending: Deque[concurrent.futures.Future] = collections.deque()
    executor = concurrent.futures.ThreadPoolExecutor(max_workers=workers)
    try:
        granules = iter(paths)
        for granule in granules:
            pending.append(executor.submit(one, os.fspath(granule)))
            # Twice as many queued as run, so that a million paths never
            # make a million futures.
            while len(pending) >= 2 * workers:
                yield _next(pending, bar)
        while pending:
            yield _next(pending, bar)
    finally:
        for future in pending:
            future.cancel()
        runs.stop()
        executor.shutdown(wait=True)
        if bar is not None:
            bar.close()


def _next(pending: Deque[concurrent.futures.Future], bar: Optional[_Progress]) -> Result:
    result = pending.popleft().result()
    if bar is not None:
        bar.step()
    return result
