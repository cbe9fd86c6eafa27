"""Finding the wheel's programs and running one of them on one granule:
each run a child process of its own, bounded in time and, on POSIX, in
memory, so that a granule that crashes HDF4 or takes all memory ends only
that run."""

from __future__ import annotations

import functools
import json
import os
import shutil
import signal
import subprocess
import sys
import sysconfig
import tempfile
import threading
from pathlib import Path
from typing import Any, Dict, List, Optional, Sequence, Set, Tuple, Union

from ._ranges import Served, is_remote

StrPath = Union[str, "os.PathLike[str]"]


class HdfmdxError(Exception):
    """A granule the program could not read, or a run that did not end well.

    ``path`` is the granule as given, ``message`` why: the reason in
    hdfmdx-json's line, what hdfmdx said on its standard error stream, or
    what ended the run (a signal, the time limit, the memory bound);
    ``outcome`` the FILE's outcome as the program says it (``failed``, or
    ``none`` where a record was asked of a granule without metadata), None
    where the run itself did not end well; ``kind`` the kind of a failed
    one's error (``missing``, ``folder``, ``empty``, ``hdf4``, ``hdf5``,
    ``text``, ``record``, ``remote``, ... as docs/json.md lists them);
    ``status`` the exit status, negative for the signal that ended it, or
    None when it was stopped at its time limit; and ``output`` what it wrote
    on its standard output (or the outcome line, for a record).
    """

    def __init__(self, path: str, message: str, status: Optional[int], output: bytes = b"",
                 kind: Optional[str] = None, outcome: Optional[str] = None):
        super().__init__(f"{path}: {message}")
        self.path = path
        self.message = message
        self.status = status
        self.output = output
        self.kind = kind
        self.outcome = outcome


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
        stopped = runs.stopped
    if stopped:
        raise HdfmdxError(path, "not run: the reading was stopped", None)
    # Started outside the lock, so that runs start at once; one started
    # while the runs were stopped is stopped here.
    child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             pass_fds=(served.child.fileno(),) if served is not None else ())
    with runs.lock:
        runs.children.add(child)
        if runs.stopped:
            child.kill()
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
    (one of RECORDS) the record it makes; HdfmdxError where the program says
    the outcome is ``failed``, or for a record ``none`` (docs/json.md): the
    outcome is read from what the program says, never from its status. A
    source that is a URL or an open file is read by ranges (_ranges.py)."""
    return document_line(source, timeout, memory, runs, record)[0]


def document_line(source: Any, timeout: Optional[float], memory: Optional[int], runs: Optional[Runs] = None,
                  record: Optional[str] = None) -> Tuple[Dict[str, Any], bytes]:
    """What document gives, and the program's line it was read from."""
    if record is not None and record not in RECORDS:
        raise ValueError(f"record must be one of {', '.join(RECORDS)}, not {record!r}")
    mode = ["--" + record] if record is not None else []
    if is_remote(source):
        with Served(source, timeout=timeout) as served:
            arguments = mode + [f"--ranges-from={served.child.fileno()}", "--", served.name]
            return _line(served.name, arguments, timeout, memory, runs, record is not None, served)
    path = os.fspath(source)
    # "-" would be the standard input to hdfmdx-json; here it is a file.
    return _line(path, mode + ["--", os.path.join(".", path) if path == "-" else path], timeout, memory, runs,
                 record is not None)


def _line(path: str, arguments: List[str], timeout: Optional[float], memory: Optional[int], runs: Optional[Runs],
          record: bool, served: Optional[Served] = None) -> Tuple[Dict[str, Any], bytes]:
    """What document_line gives for hdfmdx-json with arguments: the plain
    line, or for a record the record, its outcome read from the line
    --outcomes writes."""
    if not record:
        line, status = _output(path, arguments, timeout, memory, runs, served, record)
        return _judged(path, _object(path, line, status), line, status), line
    folder = tempfile.mkdtemp(prefix="hdfmdx-")
    try:
        outcomes = os.path.join(folder, "outcomes.jsonl")
        line, status = _output(path, [f"--outcomes={outcomes}"] + arguments, timeout, memory, runs, served, record)
        with open(outcomes, "rb") as stream:
            said = stream.readline()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    outcome = _judged(path, _object(path, said, status), said, status)
    if outcome["outcome"] == "none":
        raise HdfmdxError(path, "no metadata, so no record", status, said, outcome="none")
    return _object(path, line, status), line


def _output(path: str, arguments: List[str], timeout: Optional[float], memory: Optional[int], runs: Optional[Runs],
            served: Optional[Served], record: bool) -> Tuple[bytes, int]:
    """hdfmdx-json's standard output with arguments, and its status: 0, or 1
    where the program ended having said its outcomes (a record's standard
    output may then be empty)."""
    try:
        return run(path, [program("hdfmdx-json")] + arguments, timeout, memory, runs, served), 0
    except HdfmdxError as error:
        if error.status != 1 or not (error.output or record):
            raise
        return error.output, 1


def _object(path: str, line: bytes, status: int) -> Dict[str, Any]:
    """One line of the program as a dict; HdfmdxError for any other bytes."""
    try:
        result = json.loads(line)
    except ValueError:
        result = None
    if not isinstance(result, dict):
        shown = line[:200].decode("utf-8", "replace")
        raise HdfmdxError(path, f"the program wrote a line that is not a JSON object: {shown!r}", status, line)
    return result


def _judged(path: str, said: Dict[str, Any], line: bytes, status: int) -> Dict[str, Any]:
    """said, a line or outcome line, unless its outcome is failed: then
    HdfmdxError with its error's kind and message (and where a text goes
    wrong)."""
    if said.get("outcome") != "failed":
        return said
    failure = said.get("error") or {}
    where = f" at line {failure['line']}, column {failure['column']}" if "line" in failure else ""
    group = f" in {_text(failure['group'])}" if "group" in failure else ""
    raise HdfmdxError(path, _text(failure.get("message")) + where + group, status, line, failure.get("kind"),
                      "failed")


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
