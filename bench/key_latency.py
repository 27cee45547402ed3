#!/usr/bin/env python3
"""Time from a key written to rupa's terminal to the frame that answers it.

Runs rupa on a pseudo-terminal of its own (no tmux in between), chooses the first puzzle of
the current directory, then presses Right many times and measures, for each press, the time
until rupa has written the frame with the new cursor coordinates. With "click" it clicks the
mouse instead (an SGR report), on board cells 1 and 9 of the second row by turns: eight
arrow keys and SPACE each, as the mouse rules make them.

usage: bench/key_latency.py [path/to/rupa] [presses] [click]   (run it in a folder with puzzles)
"""
import fcntl
import os
import pty
import re
import select
import statistics
import struct
import sys
import time

rupa = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/rupa")
presses = int(sys.argv[2]) if len(sys.argv) > 2 else 50
clicks = len(sys.argv) > 3 and sys.argv[3] == "click"

pid, master = pty.fork()
if pid == 0:
    os.environ["TERM"] = "xterm-256color"
    os.environ["RUPA_GRAPHICS"] = "cells"
    os.execv(rupa, [rupa, "75640006304"])
# An 80 x 25 terminal: the size the PC-98 screen needs.
fcntl.ioctl(master, __import__("termios").TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))

output = b""


def read_until(pattern, deadline=5.0):
    global output
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        ready, _, _ = select.select([master], [], [], 0.05)
        if ready:
            try:
                output += os.read(master, 65536)
            except OSError:
                return False
            if re.search(pattern, output):
                return True
    return False


read_until(rb"\.RUR")
os.write(master, b"\r")
read_until(rb"  1   1  ")
times = []
for i in range(presses):
    # Press just after the clock's second has changed, so its frame does not mix in.
    time.sleep(1.05 - (time.time() % 1.0) if presses > 1 else 0)
    output = b""
    start = time.monotonic()
    if clicks:
        # Board cell c of row 2 is text column 15 + c, text row 6: terminal column 16 + c, row 7.
        column = 17 if i % 2 == 0 else 25
        os.write(master, b"\x1b[<0;%d;7M\x1b[<0;%d;7m" % (column, column))
    else:
        os.write(master, b"\x1b[C")
    last = None
    while True:
        ready, _, _ = select.select([master], [], [], 0.03)
        if not ready:
            break
        output += os.read(master, 65536)
        last = time.monotonic()
    if last is None:
        break
    times.append((last - start) * 1000)
os.write(master, b"q")
os.waitpid(pid, 0)
if times:
    print("%s to frame over %d presses: median %.2f ms, max %.2f ms"
          % ("click" if clicks else "key", len(times), statistics.median(times), max(times)))
else:
    print("no frame answered the key")
