"""Granules on a server behind a 20 ms round trip and 200 Mbit/s (the
relay of bench/relay.py in front of nginx): for each granule, the
requests, rounds, bytes and wall time of hdfmdx-json reading it by ranges
(reading ahead, and with --no-read-ahead the plain 64 KiB blocks), and the
wall time of downloading it whole and reading the copy; then all of them
one after another and eight at a time. Prints a Markdown table; exits 1
where reading ahead takes as many rounds as the plain blocks (but for a
granule of one block) or, on LARGE, moves 10% of its bytes or more.

usage: python3 bench/remote.py BUILD_DIR LARGE GRANULE..."""

import concurrent.futures
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

top = Path(__file__).resolve().parent.parent
sys.path[:0] = [str(top / "packaging/python/src"), str(top / "tests/python"), str(top / "bench")]

import fsspec  # noqa: E402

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
    return run.stdout, {"rounds": served.rounds, "ranges": served.ranges, "bytes": served.bytes, "seconds": seconds}


def downloaded(program, url, folder):
    started = time.monotonic()
    copy = os.path.join(folder, os.path.basename(url))
    fs, path = fsspec.core.url_to_fs(url)
    fs.get_file(path, copy)
    run = subprocess.run([program, "--", copy], stdout=subprocess.PIPE)
    os.remove(copy)
    return run.stdout, time.monotonic() - started


def main():
    build, large, granules = Path(sys.argv[1]), Path(sys.argv[2]), [Path(p) for p in sys.argv[3:]]
    program = str(build / "hdfmdx-json")
    folder = tempfile.mkdtemp(prefix="hdfmdx-remote-")
    served = Path(folder) / "served"
    served.mkdir()
    for granule in granules + [large]:
        (served / granule.name).symlink_to(granule.resolve())
    nginx = Nginx(str(served))
    relay = Relay(nginx.port)
    origin = f"http://127.0.0.1:{relay.port}/granules/"
    failures = []
    try:
        urls = [origin + g.name for g in granules + [large]]
        by_ranges(program, urls[0], False)  # the first connection's setup, not counted
        print("| granule | size | reading ahead: requests, rounds | bytes | s | plain 64 KiB blocks: requests, rounds "
              "| bytes | s | download and read: s |")
        print("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
        for granule, url in zip(granules + [large], urls):
            size = granule.stat().st_size
            local = subprocess.run([program, "--", str(granule)], stdout=subprocess.PIPE).stdout.replace(
                str(granule).encode(), url.encode())
            ahead_line, ahead = by_ranges(program, url, False)
            plain_line, plain = by_ranges(program, url, True)
            copy_line, copy_seconds = downloaded(program, url, folder)
            copy_line = copy_line.replace(os.path.join(folder, granule.name).encode(), url.encode())
            for what, line in (("reading ahead", ahead_line), ("plain blocks", plain_line), ("download", copy_line)):
                if line != local:
                    failures.append(f"{granule.name}: {what} does not give the local line")
            if ahead["rounds"] >= plain["rounds"] and plain["rounds"] > 1:
                failures.append(f"{granule.name}: {ahead['rounds']} rounds reading ahead, {plain['rounds']} plain")
            if granule == large and ahead["bytes"] >= size / 10:
                failures.append(f"{granule.name}: {ahead['bytes']} of its {size} bytes moved")
            print(f"| {granule.name} | {size} | {ahead['ranges']}, {ahead['rounds']} | {ahead['bytes']} | "
                  f"{ahead['seconds']:.2f} | {plain['ranges']}, {plain['rounds']} | {plain['bytes']} | "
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
