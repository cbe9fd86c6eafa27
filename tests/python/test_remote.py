"""Granules on a server, through the installed wheel: every real granule of
HDFMDX_TEST_GRANULES served by nginx and by an S3 server gives the line of
its local copy; so does an open file; and each fault of a server is an
error of kind remote with its own message, never a granule without
metadata."""

import json
import os
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

import pytest

import hdfmdx
from servers import CREDENTIALS, Faults, Moto, Nginx

GRANULES = Path(os.environ["HDFMDX_TEST_GRANULES"])
REAL = sorted(p for p in GRANULES.iterdir() if (GRANULES / (p.name + ".expected")).is_file())
MOD09GA = next(p.name for p in REAL if p.name.startswith("MOD09GA"))
ANSWERS = json.loads((Path(__file__).parents[2] / "web" / "answers.json").read_text())


@pytest.fixture(scope="module")
def nginx():
    server = Nginx(str(GRANULES))
    yield server
    server.stop()


@pytest.fixture(scope="module")
def s3(monkeypatch_module):
    pytest.importorskip("boto3")
    server = Moto()
    for name, value in server.environment().items():
        monkeypatch_module.setenv(name, value)
    server.bucket("granules", REAL)
    yield server
    server.stop()


@pytest.fixture(scope="module")
def monkeypatch_module():
    patch = pytest.MonkeyPatch()
    yield patch
    patch.undo()


@pytest.fixture(scope="module")
def faults(nginx):
    server = Faults(str(GRANULES), nginx.origin)
    yield server
    server.stop()


def local(granule, url):
    line = hdfmdx.read(GRANULES / granule)
    return {**line, "file": url}


@pytest.mark.parametrize("granule", [p.name for p in REAL])
def test_each_granule_by_http_and_s3_gives_its_local_line(granule, nginx, s3):
    for url in (f"{nginx.origin}/granules/{granule}", f"s3://granules/{granule}"):
        assert hdfmdx.read(url) == local(granule, url)


def test_s3_read_in_threads_fails_no_granule_by_chance(s3):
    """Eight runs of read_many over every granule on S3, eight at a time:
    boto3 clients made in several threads at once (botocore before 1.29
    fails so by chance) fail none."""
    urls = [f"s3://granules/{p.name}" for p in REAL]
    wanted = [local(p.name, u) for p, u in zip(REAL, urls)]
    for _ in range(8):
        results = list(hdfmdx.read_many(urls, jobs=8))
        assert [r.error for r in results] == [None] * len(urls)
        assert [r.document for r in results] == wanted


def test_records_read_many_and_open_files_by_ranges(nginx, s3):
    url = f"{nginx.origin}/granules/{MOD09GA}"
    assert hdfmdx.summary(url)["id"] == hdfmdx.summary(GRANULES / MOD09GA)["id"]
    # An Item links the granule as it was named, with its size, and no
    # metadata text; its grids' fields are assets only where GDAL can open
    # them by that name, a local file's.
    for name in (url, f"s3://granules/{MOD09GA}", str(GRANULES / MOD09GA)):
        assets = hdfmdx.stac_item(name)["assets"]
        assert assets["data"] == {"href": name, "title": MOD09GA, "type": "application/x-hdf", "roles": ["data"],
                                  "file:size": (GRANULES / MOD09GA).stat().st_size}
        assert "metadata" not in assets
        assert (len(assets) > 1) == (name == str(GRANULES / MOD09GA))
    urls = [f"{nginx.origin}/granules/{p.name}" for p in REAL]
    results = list(hdfmdx.read_many(urls, jobs=4))
    assert [r.path for r in results] == urls
    assert [r.document for r in results] == [local(p.name, u) for p, u in zip(REAL, urls)]
    with open(GRANULES / MOD09GA, "rb") as file:
        assert hdfmdx.read(file) == local(MOD09GA, str(GRANULES / MOD09GA))


def said(call, path):
    """What call gives on path in this process: its document, or its
    error's fields."""
    try:
        return call(path)
    except hdfmdx.HdfmdxError as error:
        return (error.message, error.status, error.kind, error.outcome, error.output)


@pytest.mark.parametrize("boot", [0, hdfmdx._many.BOOT])
def test_read_many_in_helper_processes_gives_what_read_gives(boot, nginx, faults, s3, monkeypatch):
    """Past EACH at once, read_many reads URLs in helper processes (all of
    them, or, while they start, in this process too): each result, a line,
    a record or an error with every field, is what the calls give in this
    process, in order, with a local path among them."""
    monkeypatch.setattr(hdfmdx._many, "BOOT", boot)
    paths = [f"{nginx.origin}/granules/{p.name}" for p in REAL] + [
        f"s3://granules/{MOD09GA}", f"{nginx.origin}/forbidden/{MOD09GA}", f"{nginx.origin}/granules/none.hdf",
        f"{faults.origin}/page/{MOD09GA}", str(GRANULES / MOD09GA)]
    for record, call in ((None, hdfmdx.read), ("summary", hdfmdx.summary)):
        wanted = [said(call, path) for path in paths]
        results = list(hdfmdx.read_many(paths * 2, jobs=2 * hdfmdx._many.EACH, record=record))
        assert [r.path for r in results] == paths * 2
        got = [r.document if r.error is None else
               (r.error.message, r.error.status, r.error.kind, r.error.outcome, r.error.output) for r in results]
        assert got == wanted * 2


def processes(session):
    """The processes of a session: (pid, command line)."""
    listing = subprocess.run(["ps", "-o", "pid=,args=", "-s", str(session)], capture_output=True, text=True).stdout
    return [(int(pid), args) for pid, _, args in (line.strip().partition(" ") for line in listing.splitlines())]


HELPED = """
import sys, hdfmdx
hdfmdx._many.BOOT = 0  # every URL in the helpers
for result in hdfmdx.read_many([sys.argv[1]] * int(sys.argv[2]), jobs=8, timeout=int(sys.argv[3])):
    print(result.error.message, flush=True)
"""


@pytest.mark.parametrize("how", ["a helper killed", "every helper killed", "Ctrl-C"])
def test_read_many_over_helpers_loses_no_result_and_leaves_no_process(how, faults):
    """URLs of a silent server, eight at once, in two helpers: one helper
    killed fails the granules it held with its status and the others end
    at their time limit; every helper killed fails those they held and
    those still waiting; Ctrl-C in the middle leaves no process."""
    count = {"a helper killed": 8, "every helper killed": 16, "Ctrl-C": 1000}[how]
    python = subprocess.Popen(["env", "--default-signal=INT", sys.executable, "-c", HELPED,
                               f"{faults.origin}/silent/{MOD09GA}", str(count), "5" if how != "Ctrl-C" else "60"],
                              start_new_session=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    # Two helpers, on two CPUs or more.
    plan = hdfmdx._many._Helpers(8)
    helpers, held = plan.count, plan.each
    deadline = time.monotonic() + 60
    # The helpers and the runs, all of whose command lines name hdfmdx-json.
    while len([args for _, args in processes(python.pid) if "hdfmdx-json" in args]) < helpers + 8:
        assert time.monotonic() < deadline, processes(python.pid)
        time.sleep(0.05)
    if how == "Ctrl-C":
        os.kill(python.pid, signal.SIGINT)
        _, err = python.communicate(timeout=60)
        assert "KeyboardInterrupt" in err
        deadline = time.monotonic() + 10
        while processes(python.pid) and time.monotonic() < deadline:
            time.sleep(0.05)
        assert processes(python.pid) == []
        return
    # A helper is told the URLs' scheme, never a URL, which may hold a token.
    assert not [args for _, args in processes(python.pid) if "_helper" in args and "/silent/" in args]
    killed = [pid for pid, args in processes(python.pid) if "_helper" in args]
    for helper in killed[:1] if how == "a helper killed" else killed:
        os.kill(helper, signal.SIGKILL)
    out, err = python.communicate(timeout=60)
    if how == "a helper killed":
        assert sorted(out.splitlines()) == ["did not end within 5 s"] * (8 - held) + [
            "not read: the process reading it for read_many ended with status -9"] * held, err
    else:
        assert sorted(out.splitlines()) == [
            "not read: every process reading URLs for read_many has ended"] * 8 + [
            "not read: the process reading it for read_many ended with status -9"] * 8, err


@pytest.mark.parametrize("where, message", [
    ("nginx/forbidden", "the server refuses it (HTTP 403): check the credentials"),
    ("nginx/closed", "no answer from the server: Server disconnected (3 tries)"),
    ("nginx/granules/none.hdf", "the server has no such object (HTTP 404)"),
    ("faults/short", "the range at 0 came back with 65535 of its 65536 bytes"),
    ("faults/changing", "the object changed on the server while it was read"),
    ("faults/unpinned", "the object changed on the server while it was read"),
    ("faults/shifted", "the range at 0 came back with other bytes than asked (Content-Range: bytes 64-65599/{size})"),
    ("faults/long", "the range at 0 came back with more than its 65536 bytes"),
    ("faults/loop", ANSWERS["redirects"]["message"]),
    ("faults/page", ANSWERS["page"]["message"]),
    ("s3/none.hdf", "the server has no such object (HTTP 404)"),
    # An S3 endpoint whose every answer is a redirect (the bucket "loop").
    ("s3faults/loop", ANSWERS["redirects"]["message"]),
])
def test_each_fault_is_an_error_of_kind_remote(where, message, nginx, faults, s3, monkeypatch):
    # The opening request asks for 64 KiB, not MOD09GA whole, so that its
    # later ranges meet the faults.
    monkeypatch.setattr(hdfmdx._ranges, "FIRST", 1 << 16)
    server, _, rest = where.partition("/")
    url = {"nginx": f"{nginx.origin}/{rest}", "faults": f"{faults.origin}/{rest}/{MOD09GA}",
           "s3": f"s3://granules/{rest}", "s3faults": f"s3://{rest}/{MOD09GA}"}[server]
    if server == "s3faults":
        monkeypatch.setenv("AWS_ENDPOINT_URL_S3", faults.origin)
    if server == "nginx" and "granules" not in rest:
        url += f"/{MOD09GA}"
    with pytest.raises(hdfmdx.HdfmdxError) as raised:
        hdfmdx.read(url)
    size = (GRANULES / MOD09GA).stat().st_size
    assert (raised.value.kind, raised.value.message) == ("remote", message.format(size=size))
    assert raised.value.status == 1




@pytest.mark.parametrize("row", ANSWERS["rows"] + [dict(ANSWERS["other"], statuses=[418])],
                         ids=lambda row: ",".join(map(str, row["statuses"])))
def test_each_status_means_what_the_answers_table_says(row, faults):
    """The table the page and npm follow too: each status its message, and
    tried again as often as the table says."""
    for status in row["statuses"]:
        faults.asked.clear()
        with pytest.raises(hdfmdx.HdfmdxError) as raised:
            hdfmdx.read(f"{faults.origin}/status/{status}/{MOD09GA}")
        again = f" ({ANSWERS['tries']} tries)" if row["again"] else ""
        assert (raised.value.kind, raised.value.message) == ("remote", row["message"].format(status=status) + again)
        # An opening is one request a try.
        assert faults.asked[status] == (ANSWERS["tries"] if row["again"] else 1), faults.asked


def test_a_missing_module_says_what_to_install(nginx):
    script = ("import sys, hdfmdx\nsys.modules['fsspec'] = None\n"
              "try:\n    hdfmdx.read(sys.argv[1])\nexcept hdfmdx.HdfmdxError as error:\n"
              "    print(error.kind, error.message)\n")
    run = subprocess.run([sys.executable, "-c", script, f"{nginx.origin}/granules/{MOD09GA}"], capture_output=True,
                         text=True, timeout=60)
    assert run.stdout == ("remote reading it needs the module fsspec, which is not installed "
                          "(pip install 'hdfmdx[remote]')\n"), run.stderr


# The peak is the process's own (VmHWM, kB): ru_maxrss keeps, across the
# exec, the resident size of the test process it was forked from.
LONG_BODY = """
import sys, hdfmdx
try:
    hdfmdx.read(sys.argv[1])
except hdfmdx.HdfmdxError as error:
    print(error.kind, next(line.split()[1] for line in open("/proc/self/status") if line.startswith("VmHWM:")))
    print(error.message)
"""


@pytest.mark.parametrize("fault", ["long", "longwhole"])
def test_a_body_longer_than_its_range_is_not_read_past_it(fault, faults):
    # 1 GiB past a 64 KiB range: the reading stops a byte past the range.
    # A whole object of 1 GiB, where the server ignores Range, is past the
    # answers' bound for a whole object and not read at all.
    url = f"{faults.origin}/{fault}/{MOD09GA}"
    run = subprocess.run([sys.executable, "-c", LONG_BODY, url], capture_output=True, text=True, timeout=60)
    kind, kilobytes = run.stdout.splitlines()[0].split()
    assert kind == "remote" and int(kilobytes) < 256 * 1024, run.stdout + run.stderr
    if fault == "longwhole":
        assert "the server sends the object whole, not by ranges" in run.stdout, run.stdout


@pytest.mark.parametrize("fault", ["whole", "moved"])
def test_a_server_that_ignores_ranges_or_redirects_still_gives_the_line(fault, faults):
    url = f"{faults.origin}/{fault}/{MOD09GA}"
    assert hdfmdx.read(url) == local(MOD09GA, url)


@pytest.mark.parametrize("first, fault, requests, message", [
    # An object of up to FIRST bytes is held whole: the opening request
    # asks for its first PIECE, the rest at once a PIECE a request (one
    # request where the server sends it all).
    (None, "plain", "pieces", None), (None, "whole", 1, None), (None, "moved", "pieces", None),
    # Each piece checked as any range: pinned, and as long as asked.
    (None, "changing", None, "the object changed on the server while it was read"),
    (None, "short", None, f"the range at 0 came back with {(1 << 20) - 1} of its {1 << 20} bytes"),
    # A piece short and the others whole is that piece's failure, never
    # the object held with its later bytes moved.
    (None, "shortend", None, f"the range at {2 << 20} came back with "
                             f"{(GRANULES / MOD09GA).stat().st_size - (2 << 20) - 1} of its "
                             f"{(GRANULES / MOD09GA).stat().st_size - (2 << 20)} bytes"),
    # Where it is longer, the answer's first KEPT bytes are held and the
    # rest is read by ranges, each checked as before (the first of them
    # HDF4's last DD blocks, at the end).
    (1 << 16, "plain", "several", None), (1 << 20, "plain", "several", None),
    (1 << 20, "changing", 2, "the object changed on the server while it was read"),
    (1 << 20, "short", None, f"the range at {(GRANULES / MOD09GA).stat().st_size - (1 << 16)} came back with "
                             f"{(1 << 16) - 1} of its {1 << 16} bytes"),
])
def test_an_object_is_opened_by_its_first_bytes(first, fault, requests, message, faults, s3, monkeypatch):
    if first is not None:
        monkeypatch.setattr(hdfmdx._ranges, "FIRST", first)
    url = f"{faults.origin}/{fault}/{MOD09GA}"
    with hdfmdx._ranges.Served(url) as served:
        run = subprocess.run([hdfmdx.program("hdfmdx-json"), f"--ranges-from={served.child.fileno()}", "--", url],
                             pass_fds=(served.child.fileno(),), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             timeout=60)
        served.started()
    line = json.loads(run.stdout)
    if message:
        assert (line["error"]["kind"], line["error"]["message"], run.returncode) == ("remote", message, 1)
    else:
        assert (line, run.returncode) == (local(MOD09GA, url), 0)
    size = (GRANULES / MOD09GA).stat().st_size
    if requests == "pieces":
        assert served.requests == -(-size // hdfmdx._ranges.PIECE) == 3
    elif requests == "several":
        assert served.requests > 1
    elif requests is not None:
        assert served.requests == requests
    if first is None:
        # Held whole, the program asks for it in one round; failed at the
        # opening, in none.
        assert served.rounds == (0 if message else 1)
    elif not message:
        assert len(served.target.held) == min(first, hdfmdx._ranges.KEPT)
    # S3 the same way: boto3's opening request holds the object, or of a
    # larger one its first KEPT bytes.
    if fault == "plain":
        with hdfmdx._ranges.Served(f"s3://granules/{MOD09GA}") as served:
            run = subprocess.run([hdfmdx.program("hdfmdx-json"), f"--ranges-from={served.child.fileno()}", "--",
                                  "x"], pass_fds=(served.child.fileno(),), stdout=subprocess.PIPE, timeout=60)
            served.started()
        assert json.loads(run.stdout) == local(MOD09GA, "x")
        assert (served.requests == 1) == (first is None)
        assert len(served.target.held) == ((GRANULES / MOD09GA).stat().st_size if first is None
                                           else min(first, hdfmdx._ranges.KEPT))


STOPPED = {"read_many": "[result] = hdfmdx.read_many([url], timeout=3)\nprint(result.error.message)",
           "read": "try:\n    hdfmdx.read(url, timeout=3)\nexcept hdfmdx.HdfmdxError as error:\n    print(error.message)"}


def test_a_server_that_stops_answering_is_bounded_by_the_time_limit(faults):
    """A server silent from the start, or after the first range (over S3,
    the bucket "stalls" of an endpoint that does so), read by read_many and
    by read: the result within the time limit, and the interpreter's end
    soon after, as every request ends by the run's deadline and none is
    tried again once the run has ended. The six runs wait at once."""
    environment = dict(os.environ, AWS_ENDPOINT_URL_S3=faults.origin, **CREDENTIALS)
    runs = {}
    for where, fault in [("http", "silent"), ("http", "stalls"), ("s3", "stalls")]:
        url = f"{faults.origin}/{fault}/{MOD09GA}" if where == "http" else f"s3://{fault}/{MOD09GA}"
        for call, code in STOPPED.items():
            # The opening request asks for 64 KiB, so that the later ranges stall.
            script = ("import sys, time, hdfmdx\nhdfmdx._ranges.FIRST = 1 << 16\nurl = sys.argv[1]\n"
                      "started = time.monotonic()\n" + code +
                      "\nprint(round(time.monotonic() - started))\n")
            runs[f"{call} {where}/{fault}"] = (time.monotonic(), subprocess.Popen(
                [sys.executable, "-c", script, url], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                env=environment))
    for case, (started, run) in runs.items():
        out, err = run.communicate(timeout=60)
        ended = time.monotonic() - started
        message, returned = (out.splitlines() + ["", ""])[:2]
        assert message == "did not end within 3 s" and int(returned or 99) <= 4, f"{case}: {out}{err}"
        assert ended < 8, f"{case}: the interpreter ended after {ended:.1f} s"
