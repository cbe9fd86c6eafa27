"""Granules on a server behind a 20 ms round trip and 200 Mbit/s (the
relay of bench/relay.py in front of nginx): for each granule, the ranges,
rounds and bytes hdfmdx-json asks reading it by ranges (reading ahead, and
with --no-read-ahead the plain 64 KiB blocks), the requests and bytes the
Python package fetched for them, and the wall time, against downloading it
whole and reading the copy; then all of them one after another and eight
at a time; with HDFMDX_BENCH_RUNS=1, then runs of hundreds (copies of
every granule, and of LARGE) by read_many at 8, 32 and 64 at once, in
granules a second. Prints Markdown tables; exits 1 where reading ahead
takes as many rounds as the plain blocks (but for a granule of one
block), where LARGE's reading moves 10% of its bytes or more, where a way
of reading does not give a granule's local line, and, in the runs of
hundreds, where a run by ranges is slower than downloading by more than
the noise (on LARGE, less than ten times as fast) or the real granules by
ranges 64 at once come to fewer than 200 a second.

Where HDFMDX_BENCH_NPM names the npm package's hdfmdx-json, the runs of
hundreds also time it over the real HDF4 granules' URLs in one run.

LARGE is the script's own large HDF4 granule; LARGE... beside it (a large
HDF-EOS5 granule, where the build reads them) get their rows and their
bound on bytes too.

usage: python3 bench/remote.py BUILD_DIR LARGE... -- GRANULE..."""

import concurrent.futures
import json
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

top = Path(__file__).resolve().parent.parent
sys.path[:0] = [str(top / "packaging/python/src"), str(top / "tests/python"), str(top / "bench")]

import fsspec  # noqa: E402

import hdfmdx  # noqa: E402
import hdfmdx._many  # noqa: E402
import hdfmdx._programs  # noqa: E402
from hdfmdx._ranges import Served  # noqa: E402
from relay import Relay  # noqa: E402
from servers import Nginx  # noqa: E402


def by_ranges(program, url, plain):
    with Served(url) as served:
        started = time.monotonic()
        run = subprocess.run([program, f"--ranges-from={served.child.fileno()}"] + (["--no-read-ahead"] if plain else [])
                             + ["--", url], pass_fds=(served.child.fileno(),), stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        served.started()
        seconds = time.monotonic() - started
    return run.stdout, {"rounds": served.rounds, "ranges": served.ranges, "bytes": served.bytes, "seconds": seconds,
                        "requests": served.requests, "fetched": served.fetched}


def rates(program, urls, folder, jobs, ways=("ranges", "download")):
    """Granules a second over urls, jobs at once, each way twice, one way
    after the other (the two of a way differ by the noise of the measure):
    read_many by ranges, and downloading each whole and reading the copy
    with hdfmdx.read; and read_many's lines."""
    measured = {how: [] for how in ways}
    lines = []
    for _ in range(2):
        for how in ways:
            started = time.monotonic()
            if how == "ranges":
                lines = [r.document for r in hdfmdx.read_many(urls, jobs=jobs)]
            else:
                with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
                    list(pool.map(lambda url: downloaded_read(url, folder), urls))
            measured[how].append(len(urls) / (time.monotonic() - started))
    return measured, lines


def downloaded_with(read, url, folder):
    """A granule downloaded whole with fsspec, then read(copy)."""
    copy = os.path.join(folder, os.path.basename(url))
    fs, path = fsspec.core.url_to_fs(url)
    fs.get_file(path, copy)
    try:
        return read(copy)
    finally:
        os.remove(copy)


def downloaded_read(url, folder):
    """Read by hdfmdx.read, as read_many reads one: its line as a dict."""
    return downloaded_with(hdfmdx.read, url, folder)


def downloaded(program, url, folder):
    started = time.monotonic()
    line = downloaded_with(lambda copy: subprocess.run([program, "--", copy], stdout=subprocess.PIPE).stdout, url,
                           folder)
    return line, time.monotonic() - started


# Runs of many: each real granule this many times, the large one this
# many, under names of their own.
REAL_COPIES, LARGE_COPIES = 29, 256


def runs_of_hundreds(program, granules, large, served, origin, folder, locals_, failures):
    """The table of runs of hundreds: copies of every granule, and of the
    large one, by read_many at 8, 32 and 64 at once against downloading."""
    print("| granules | at once | read_many by ranges: granules/s | download whole, then read: granules/s |")
    print("|---|---:|---:|---:|")
    npm_row = None
    for kind, originals, copies in (("real", granules, REAL_COPIES), ("large", [large], LARGE_COPIES)):
        names = [f"{k}-{g.name}" for k in range(copies) for g in originals]
        for name in names:
            (served / name).symlink_to(served / name.partition("-")[2])
        wanted = [json.loads(locals_[original].replace(b"/granules/" + original.encode(),
                                                       b"/granules/" + name.encode()))
                  for name, original in ((name, name.partition("-")[2]) for name in names)]
        urls = [origin + name for name in names]
        for jobs in (8, 32, 64):
            if kind == "real":
                measured, lines = rates(program, urls, folder, jobs)
                download = sorted(measured["download"])
                shown = f"{download[0]:.0f}, {download[1]:.0f}"
            else:
                # Each link moves 25 MB a second: downloads of the large
                # granule at once take size / 25 MB/s however many; one
                # round of 8 is measured, and more at once are bounded
                # by that rate.
                measured, lines = rates(program, urls, folder, jobs, ("ranges",))
                if jobs == 8:
                    first, _ = rates(program, urls[:8], folder, 8, ("download",))
                    download = sorted(first["download"])
                    shown = f"{download[0]:.2f}, {download[1]:.2f}"
                else:
                    download = [jobs * 25e6 / large.stat().st_size] * 2
                    shown = f"at most {download[0]:.1f} (the links' rate)"
            if lines != wanted:
                failures.append(f"read_many over the {kind} granules, {jobs} at once, does not give their lines")
            ranges = sorted(measured["ranges"])
            print(f"| {len(names)} {kind} | {jobs} | {ranges[0]:.0f}, {ranges[1]:.0f} | {shown} |")
            noise = max(1 - ranges[0] / ranges[1], 1 - download[0] / download[1])
            least = 10 if kind == "large" else 1 - noise
            if ranges[1] < least * download[1]:
                failures.append(f"{jobs} at once, the {kind} granules by ranges at {ranges[1]:.0f} a second, "
                                f"{'not ten times ' if kind == 'large' else 'slower than '}download at "
                                f"{download[1]:.1f} (noise {noise:.0%})")
            if kind == "real" and jobs == 64 and ranges[1] < 200:
                failures.append(f"64 at once, the real granules by ranges at {ranges[1]:.0f} a second, not 200")
        npm = os.environ.get("HDFMDX_BENCH_NPM")
        if kind == "real" and npm:
            # The npm package's hdfmdx-json over the HDF4 ones' URLs in one
            # run (it reads no HDF-EOS5), as many at once as CPUs.
            hdf4 = [(url, line) for url, line in zip(urls, wanted) if not url.endswith(".he5")]
            started = time.monotonic()
            out = subprocess.run([npm] + [url for url, _ in hdf4], stdout=subprocess.PIPE).stdout
            rate = len(hdf4) / (time.monotonic() - started)
            if [json.loads(line) for line in out.splitlines()] != [line for _, line in hdf4]:
                failures.append("the npm package's hdfmdx-json over the real granules' URLs does not give their lines")
            npm_row = f"the npm package's hdfmdx-json, {len(hdf4)} URLs in one run: {rate:.1f} granules/s"
    if npm_row:
        print()
        print(npm_row)


def main():
    build = Path(sys.argv[1])
    cut = sys.argv.index("--")
    larges, granules = [Path(p) for p in sys.argv[2:cut]], [Path(p) for p in sys.argv[cut + 1:]]
    large = larges[0]
    program = str(build / "hdfmdx-json")
    # read_many runs the build's program, not one installed with a wheel.
    for module in (hdfmdx._programs, hdfmdx._many):
        module.program = lambda name: str(build / name)
    folder = tempfile.mkdtemp(prefix="hdfmdx-remote-")
    served = Path(folder) / "served"
    served.mkdir()
    for granule in granules + larges:
        (served / granule.name).symlink_to(granule.resolve())
    nginx = Nginx(str(served))
    relay = Relay(nginx.port)
    origin = f"http://127.0.0.1:{relay.port}/granules/"
    failures = []
    locals_ = {}
    try:
        urls = [origin + g.name for g in granules + larges]
        by_ranges(program, urls[0], False)  # the first connection's setup, not counted
        print("| granule | size | reading ahead: ranges, rounds | bytes | fetched: requests, bytes | s "
              "| plain 64 KiB blocks: ranges, rounds | bytes | fetched: requests, bytes | s | download and read: s |")
        print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
        for granule, url in zip(granules + larges, urls):
            size = granule.stat().st_size
            local = subprocess.run([program, "--", str(granule)], stdout=subprocess.PIPE).stdout.replace(
                str(granule).encode(), url.encode())
            locals_[granule.name] = local
            ahead_line, ahead = by_ranges(program, url, False)
            plain_line, plain = by_ranges(program, url, True)
            copy_line, copy_seconds = downloaded(program, url, folder)
            copy_line = copy_line.replace(os.path.join(folder, granule.name).encode(), url.encode())
            for what, line in (("reading ahead", ahead_line), ("plain blocks", plain_line), ("download", copy_line)):
                if line != local:
                    failures.append(f"{granule.name}: {what} does not give the local line")
            if ahead["rounds"] >= plain["rounds"] and plain["rounds"] > 1:
                failures.append(f"{granule.name}: {ahead['rounds']} rounds reading ahead, {plain['rounds']} plain")
            if granule in larges and ahead["fetched"] >= size / 10:
                failures.append(f"{granule.name}: {ahead['fetched']} of its {size} bytes moved")
            print(f"| {granule.name} | {size} | {ahead['ranges']}, {ahead['rounds']} | {ahead['bytes']} | "
                  f"{ahead['requests']}, {ahead['fetched']} | {ahead['seconds']:.2f} | "
                  f"{plain['ranges']}, {plain['rounds']} | {plain['bytes']} | {plain['requests']}, {plain['fetched']} | "
                  f"{plain['seconds']:.2f} | {copy_seconds:.2f} |")
        print()
        print("| all granules | reading ahead | plain 64 KiB blocks | download and read |")
        print("|---|---:|---:|---:|")
        for jobs in (1, 8):
            row = []
            for how in ("ahead", "plain", "download"):
                started = time.monotonic()
                with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
                    list(pool.map(lambda url: downloaded(program, url, folder) if how == "download"
                                  else by_ranges(program, url, how == "plain"), urls))
                row.append(f"{time.monotonic() - started:.2f} s")
            print(f"| {'one after another' if jobs == 1 else 'eight at a time'} | " + " | ".join(row) + " |")
        if os.environ.get("HDFMDX_BENCH_RUNS") == "1":
            print()
            runs_of_hundreds(program, granules, large, served, origin, folder, locals_, failures)
    finally:
        relay.stop()
        nginx.stop()
        for entry in served.iterdir():
            entry.unlink()
        served.rmdir()
        os.rmdir(folder)
    for failure in failures:
        print("bench: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
