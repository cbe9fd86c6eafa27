"""A helper process of read_many: it reads granules by URL for its parent,
up to RUNS at once, each as read_many reads one in its own process, so
that the fetching and serving of many granules at once take the
interpreters of several processes, not the one lock of the parent's.

usage: python -m hdfmdx._helper PROGRAM RUNS SCHEME, PROGRAM the path of
the hdfmdx-json to run, SCHEME that of the first URL it is to read
(read_many starts it by START, on the very package it was imported
from).

The wire format, one request a line on the standard input, the answers in
the order the runs end on the standard output, after "ready" LF, which it
writes once it has imported what reading SCHEME's URLs needs:

    parent:  JSON [id, url, timeout, memory, record] LF
    helper:  "id ok N" LF, then the N bytes of the program's line
             (read_many's document is json.loads of them)
          or "id error N" LF, then N bytes of JSON {message, status,
             output, kind, outcome}: the HdfmdxError's fields, output as
             the code points of its bytes

At the end of its input the helper stops every run still going, answers
them, and ends at once. SIGINT is the parent's to take: the helper goes on
through it."""

from __future__ import annotations

import concurrent.futures
import json
import os
import signal
import sys
import threading
from typing import Any, BinaryIO, List

from . import _programs
from ._programs import HdfmdxError, Runs, document_line
from ._ranges import prepare


def answer(out: BinaryIO, lock: threading.Lock, ident: int, source: str, timeout: Any, memory: Any, record: Any,
           runs: Runs) -> None:
    try:
        _, line = document_line(source, timeout, memory, runs, record)
        word, body = b"ok", line
    except HdfmdxError as error:
        word = b"error"
        body = json.dumps({"message": error.message, "status": error.status,
                           "output": error.output.decode("latin-1"), "kind": error.kind,
                           "outcome": error.outcome}).encode()
    with lock:
        out.write(b"%d %s %d\n" % (ident, word, len(body)) + body)
        out.flush()


def main(arguments: List[str]) -> int:
    program, each, scheme = arguments[0], int(arguments[1]), arguments[2]
    # Caught, not ignored, so that the runs it starts take SIGINT as any
    # program does.
    signal.signal(signal.SIGINT, lambda *_: None)
    # The answers go out on a copy of the standard output; whatever else
    # writes there goes to the standard error stream.
    out = os.fdopen(os.dup(1), "wb")
    os.dup2(2, 1)
    _programs.program = lambda name: program
    prepare(scheme + "://")
    out.write(b"ready\n")
    out.flush()
    runs, lock = Runs(), threading.Lock()
    executor = concurrent.futures.ThreadPoolExecutor(max_workers=each)
    try:
        for request in sys.stdin.buffer:
            ident, source, timeout, memory, record = json.loads(request)
            executor.submit(answer, out, lock, ident, source, timeout, memory, record, runs)
    finally:
        runs.stop()
        if sys.version_info >= (3, 9):
            executor.shutdown(wait=True, cancel_futures=True)
        else:  # the runs still queued end at once, as stopped
            executor.shutdown(wait=True)
        out.close()
    # Every run has ended and been answered: the interpreter's own exit
    # (closing fsspec's sessions among others) would only keep the
    # parent waiting.
    sys.stderr.flush()
    os._exit(0)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
