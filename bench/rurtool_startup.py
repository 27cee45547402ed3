#!/usr/bin/env python3
"""Start-up of rurtool: a whole `rurtool check` of a 1 x 1 puzzle against /bin/true.

Each run is a process of its own, timed from outside from its start to its exit. The commands
run in turn (rurtool, true, rurtool, true ...), so that a drift in the machine's speed touches
both; the figures are the medians. The puzzle is checked twice: alone in its folder, and in a
folder that holds 999 other files as well, so that any work that grows with the folder shows.

usage: bench/rurtool_startup.py [path/to/rurtool] [runs]
"""
import os
import statistics
import sys
import tempfile
import time

rurtool = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/rurtool")
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 400
true = "/bin/true"
# One row with the clue 1: one filled cell.
PUZZLE = b"One\r\n\x81\xa0 1\r\n 1\r\n"
OTHERS = 999
# Both streams to /dev/null, as for every command measured.
QUIET = [(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
         (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)]


def elapsed(argv):
    start = time.perf_counter_ns()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=QUIET)
    _, status = os.waitpid(pid, 0)
    took = time.perf_counter_ns() - start
    if status != 0:
        sys.exit(f"{argv[0]} exited with {status}")
    return took


def compare(puzzle):
    tool = [rurtool, "check", puzzle]
    for _ in range(10):
        elapsed(tool)
        elapsed([true])
    tool_times, true_times, ratios = [], [], []
    for _ in range(runs):
        a = elapsed(tool)
        b = elapsed([true])
        tool_times.append(a)
        true_times.append(b)
        ratios.append(a / b)
    return (statistics.median(tool_times), statistics.median(true_times),
            statistics.median(ratios))


def main():
    with tempfile.TemporaryDirectory() as scratch:
        alone = os.path.join(scratch, "alone")
        crowded = os.path.join(scratch, "crowded")
        os.mkdir(alone)
        os.mkdir(crowded)
        for folder in (alone, crowded):
            with open(os.path.join(folder, "ONE.RUR"), "wb") as file:
                file.write(PUZZLE)
        for i in range(OTHERS):
            with open(os.path.join(crowded, f"F{i:04}.TXT"), "wb") as file:
                file.write(b"x")
        print(f"{rurtool}, {runs} runs each, medians")
        print(f"{'folder':<12}{'rurtool us':>12}{'true us':>10}{'ratio':>8}")
        for name, folder in (("1 file", alone), ("1000 files", crowded)):
            tool, base, ratio = compare(os.path.join(folder, "ONE.RUR"))
            print(f"{name:<12}{tool / 1000:>12.0f}{base / 1000:>10.0f}{ratio:>8.2f}")


if __name__ == "__main__":
    main()
