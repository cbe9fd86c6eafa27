"""Finding the wheel's programs and running one of them on one granule:
each run a child process of its own, bounded in time and, on POSIX, in
memory, so that a granule that crashes HDF4 or takes all memory ends only
that run."""

from __future__ import annotations

import functools
import json
import os
import signal
import subprocess
import sys
import sysconfig
import threading
from pathlib import Path
from typing import Any, Dict, List, Optional, Sequence, Set, Union

from ._ranges import Served, is_remote

StrPath = Union[str, "os.PathLike[str]"]


class HdfmdxError(Exception):
    """A granule the program could not read, or a run that did not end well.

    ``path`` is the granule as given, ``message`` why: the reason in
    hdfmdx-json's line, what hdfmdx said on its standard error stream, or
    what ended the run (a signal, the time limit, the memory bound);
    ``kind`` the line's kind of error (``missing``, ``folder``, ``empty``,
    ``hdf4``, ``hdf5``, ``text``, ... as docs/json.md lists them), None
    where the run itself did not end well; ``status`` the exit status,
    negative for the signal that ended it, or None when it was stopped at
    its time limit; and ``output`` what it wrote on its standard output.
    """

    def __init__(self, path: str, message: str, status: Optional[int], output: bytes = b"",
                 kind: Optional[str] = None):
        super().__init__(f"{path}: {message}")
        self.path = path
        self.message = message
        self.status = status
        self.output = output
        self.kind = kind


@functools.lru_cache(maxsize=None)
def program(name: str) -> str:
    """The path of the wheel's program ``name`` (``hdfmdx`` or ``hdfmdx-json``)."""
    exe = name + (".exe" if os.name == "nt" else "")
    folders = [sysconfig.get_path("scripts")]
    user_scheme = "nt_user" if os.name == "nt" else "posix_user"
    try:
        folders.append(sysconfig.get_path("scripts", user_scheme))
    except (KeyError, AttributeError):  # a Python without a user scheme
        pass
    # pip install --target puts the scripts in the target's bin folder.
    folders.append(str(Path(__file__).resolve().parent.parent / "bin"))
    for folder in folders:
        candidate = os.path.join(folder, exe)
        if os.path.isfile(candidate):
            return candidate
    raise FileNotFoundError(f"{exe} is not installed beside the hdfmdx package (looked in {', '.join(folders)})")


class Runs:
    """The runs one caller has going, so that it can stop them all; once
    stopped, no further run starts."""

    def __init__(self) -> None:
        self.children: Set[subprocess.Popen] = set()
        self.lock = threading.Lock()
        self.stopped = False

    def stop(self) -> None:
        with self.lock:
            self.stopped = True
            for child in self.children:
                child.kill()


def run(path: str, arguments: Sequence[str], timeout: Optional[float], memory: Optional[int],
        runs: Optional[Runs] = None, served: Optional[Served] = None) -> bytes:
    """Runs a program with arguments on the granule path, as one of runs,
    with served's end of its socket pair where it reads by ranges; its
    standard output, or HdfmdxError."""
    command: List[str] = list(arguments)
    if memory is not None and os.name != "nt":
        # ulimit in a shell rather than a hook in the forked child, which
        # is not safe while other threads run.
        command = ["/bin/sh", "-c", 'ulimit -v "$0" && exec "$@"', str(max(1, memory // 1024))] + command
    runs = runs if runs is not None else Runs()
    with runs.lock:
        if runs.stopped:
            raise HdfmdxError(path, "not run: the reading was stopped", None)
        child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 pass_fds=(served.child.fileno(),) if served is not None else ())
        runs.children.add(child)
    if served is not None:
        served.started()
    try:
        out, err = child.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        child.kill()
        child.communicate()
        raise HdfmdxError(path, f"did not end within {timeout:g} s", None) from None
    finally:
        with runs.lock:
            runs.children.discard(child)
        if child.returncode is None:
            child.kill()
            child.wait()
    if child.returncode == 0:
        return out
    message = err.decode("utf-8", "replace").strip()
    crash = crash_name(child.returncode)
    if crash is not None:
        message = f"ended by {crash} inside the program (HDF4 crashed on the granule)" + (
            f", under a memory bound of {memory} bytes" if memory is not None else "")
    elif not message:
        message = f"ended with status {child.returncode}"
    raise HdfmdxError(path, message, child.returncode, out)


def crash_name(status: int) -> Optional[str]:
    """The signal (POSIX) or exception (Windows) a status says ended a run."""
    if status < 0:
        try:
            return signal.Signals(-status).name
        except ValueError:
            return f"signal {-status}"
    if os.name == "nt" and status >= 0xC0000000:
        return f"exception 0x{status:08X}"
    return None


RECORDS = ("stac", "umm-g", "summary")


def document(source: Any, timeout: Optional[float], memory: Optional[int], runs: Optional[Runs] = None,
             record: Optional[str] = None) -> Dict[str, Any]:
    """hdfmdx-json's line for the granule at path, as a dict, or with record
    (one of RECORDS) the record it makes; HdfmdxError for a line with an
    error, by the rule of docs/json.md: its status (1 for an error and for
    chunks not read alike) does not tell them apart, the line does. A
    granule without metadata has no record: HdfmdxError of kind
    ``no-metadata``. A source that is a URL or an open file is read by
    ranges (_ranges.py)."""
    if record is not None and record not in RECORDS:
        raise ValueError(f"record must be one of {', '.join(RECORDS)}, not {record!r}")
    mode = ["--" + record] if record is not None else []
    if is_remote(source):
        with Served(source) as served:
            arguments = mode + [f"--ranges-from={served.child.fileno()}", "--", served.name]
            return _line(served.name, arguments, timeout, memory, runs, record, served)
    path = os.fspath(source)
    # "-" would be the standard input to hdfmdx-json; here it is a file.
    return _line(path, mode + ["--", os.path.join(".", path) if path == "-" else path], timeout, memory, runs,
                 record)


def _line(path: str, arguments: List[str], timeout: Optional[float], memory: Optional[int], runs: Optional[Runs],
          record: Optional[str], served: Optional[Served] = None) -> Dict[str, Any]:
    """hdfmdx-json's line with arguments, as document gives it."""
    status = 0
    try:
        line = run(path, [program("hdfmdx-json")] + arguments, timeout, memory, runs, served)
    except HdfmdxError as error:
        if error.status != 1 or not error.output:
            raise
        line, status = error.output, error.status
    try:
        result = json.loads(line)
    except ValueError:
        result = None
    if not isinstance(result, dict):
        shown = line[:200].decode("utf-8", "replace")
        raise HdfmdxError(path, f"the program wrote a line that is not a JSON object: {shown!r}", status, line)
    failure = result.get("error")
    if failure is not None:
        where = f" at line {failure['line']}, column {failure['column']}" if "line" in failure else ""
        raise HdfmdxError(path, _text(failure.get("message")) + where, status, line, failure.get("kind"))
    if record is not None and result.get("documents") == []:
        raise HdfmdxError(path, "no metadata, so no record", status, line, "no-metadata")
    return result


def _text(value: Any) -> str:
    """A string of the line as text: one held as bytes (``{"@bytes": HEX}``,
    for bytes that are not UTF-8) decoded with U+FFFD for each byte that is
    not."""
    if isinstance(value, dict) and isinstance(value.get("@bytes"), str):
        try:
            return bytes.fromhex(value["@bytes"]).decode("utf-8", "replace")
        except ValueError:
            pass
    return value if isinstance(value, str) else json.dumps(value)


def main() -> int:
    """python -m hdfmdx: runs hdfmdx with the same arguments and status."""
    tool = program("hdfmdx")
    if os.name == "nt":
        return subprocess.call([tool] + sys.argv[1:])
    os.execv(tool, [tool] + sys.argv[1:])
    return 1  # not reached
