#!/usr/bin/python3
"""Wall times as people compare them: the commands on standard input (one
a line, words split on blanks) run in ROUNDS rounds, every command once a
round, the order rotated from round to round, each run pinned to CPU, its
standard output discarded, and waited for before the next starts. For each command, in the order given,
one line: the median wall time in ms with its first and third quartile,
and the median of its paired ratios to the command REFERENCE (its index
from 0) in the same rounds, with their quartiles: a ratio above 1 is slower
than the reference.

usage: bench/wall.py ROUNDS CPU REFERENCE <COMMANDS
  CPU "-": the last CPU this process may run on.
"""
import os
import statistics
import sys
import time


def quartiles(values):
    q1, median, q3 = statistics.quantiles(values, n=4, method="inclusive")
    return median, q1, q3


# A run's standard output goes nowhere, as it would to a file.
QUIET = [(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)]


def run(argv):
    started = time.perf_counter_ns()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=QUIET)
    _, status = os.waitpid(pid, 0)
    elapsed = time.perf_counter_ns() - started
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        sys.exit(f"wall: {' '.join(argv)} ended with status {status}")
    return elapsed / 1e6


def main():
    rounds, reference = int(sys.argv[1]), int(sys.argv[3])
    cpu = max(os.sched_getaffinity(0)) if sys.argv[2] == "-" else int(sys.argv[2])
    commands = [line.split() for line in sys.stdin if line.strip()]
    os.sched_setaffinity(0, {cpu})
    times = [[] for _ in commands]
    for warm in range(2):
        for argv in commands:
            run(argv)
    for r in range(rounds):
        for k in range(len(commands)):
            i = (r + k) % len(commands)
            times[i].append(run(commands[i]))
    for i in range(len(commands)):
        ratios = [t / times[reference][r] for r, t in enumerate(times[i])]
        print("%.3f %.3f %.3f %.4f %.4f %.4f" % (*quartiles(times[i]), *quartiles(ratios)))


if __name__ == "__main__":
    main()
