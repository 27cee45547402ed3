#!/usr/bin/env python3
"""Time from starting rupa to its first complete frame, on a pseudo-terminal of its own.

The terminal is played four ways: silent (it answers no question, as many do), kitty (it
answers the kitty query, the cell size and DA1 at once, the moment the questions are read, as
a local kitty does), kitty-late (the same answers only once the character frame is there, as
over a slow link) and sixel (DA1 with 4 at once). A frame is complete when the file list has
been written in characters (silent) or in images (kitty, sixel) and nothing more comes for a
while; the time is that of its last byte. For the picture terminals the time of the answers
is given too, and how many runs drew the character frame before the picture.

The glyphs come from the user's cache of them (rupa writes it on its first start); with
--cold every run starts with an empty cache of its own, as the first start does.

usage: bench/startup_latency.py [--cold] [path/to/rupa] [runs]   (run it in a folder with puzzles)
"""
import fcntl
import os
import pty
import select
import shutil
import statistics
import struct
import sys
import tempfile
import termios
import time

arguments = sys.argv[1:]
cold = "--cold" in arguments
arguments = [a for a in arguments if a != "--cold"]
rupa = os.path.abspath(arguments[0] if len(arguments) > 0 else "build/rupa")
runs = int(arguments[1]) if len(arguments) > 1 else 20
QUIET = 0.1  # seconds without output that end a frame
KITTY = b"\x1b_Gi=31;OK\x1b\\\x1b[6;16;8t\x1b[?62;4c"
ANSWERS = {
    "silent": None,
    "kitty": KITTY,
    "kitty-late": KITTY,
    "sixel": b"\x1b[?62;4c",
}


def one_run(kind):
    cache = tempfile.mkdtemp(prefix="rupa-cold-") if cold else None
    try:
        return timed_run(kind, cache)
    finally:
        if cache:
            shutil.rmtree(cache, ignore_errors=True)


def timed_run(kind, cache):
    start = time.monotonic()
    pid, master = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm-256color"
        if cache:
            os.environ["XDG_CACHE_HOME"] = cache
        for name in ("TMUX", "STY", "RUPA_GRAPHICS", "RUPA_GRAPHICS_WAIT_MS",
                     "RUPA_FIRST_FRAME_WAIT_MS", "KITTY_WINDOW_ID"):
            os.environ.pop(name, None)
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 640, 400))
        os.execv(rupa, [rupa, "75640006304"])
    output = b""
    answered = asked_at = answered_at = None
    characters_first = False
    last = None
    done = None
    deadline = start + 10
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], QUIET)
        if not ready:
            if done:
                break
            continue
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        now = time.monotonic()
        output += chunk
        characters = b".RUR" in output
        if asked_at is None and b"\x1b[c" in output and (kind != "kitty-late" or characters):
            asked_at = now
            characters_first = characters
            if ANSWERS[kind] is not None:
                os.write(master, ANSWERS[kind])
                answered_at = time.monotonic()
        images = b"\x1b_Ga=T" in output or b"\x1bP0;1;0q" in output
        if images and not characters_first:
            characters_first = b".RUR" in output[: output.find(b"\x1b_G")]
        if (kind == "silent" and characters) or (kind != "silent" and images):
            done = True
        last = now
    os.write(master, b"\x1b")  # quits the file list
    for _ in range(100):
        if os.waitpid(pid, os.WNOHANG)[0] == pid:
            break
        time.sleep(0.01)
    else:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
    os.close(master)
    if not done:
        return None
    answer = (answered_at - start) * 1000 if answered_at else None
    return (last - start) * 1000, answer, characters_first


for kind in ANSWERS:
    times, answers, characters_first = [], [], 0
    for _ in range(runs):
        result = one_run(kind)
        if result is None:
            print("%s: no complete frame" % kind)
            break
        times.append(result[0])
        if result[1] is not None:
            answers.append(result[1])
            characters_first += result[2]
    if not times:
        continue
    line = "%-10s start to first complete frame over %d runs: min %.1f ms, median %.1f ms, max %.1f ms" % (
        kind, len(times), min(times), statistics.median(times), max(times))
    if cold:
        line += " (cold glyph cache)"
    if answers:
        after = statistics.median(t - a for t, a in zip(times, answers))
        line += " (answers written at %.1f ms median, the picture done %.1f ms after them;" % (
            statistics.median(answers), after)
        line += " characters first in %d of %d runs)" % (characters_first, len(answers))
    print(line)
