#!/bin/sh
# Figures for the terminal player: runs rupa in a detached 80x25 tmux pane on the play screen
# with the clock running, and prints
#   - the CPU time it used while idle for 30 seconds (utime + stime from /proc/<pid>/stat),
#   - the bytes it wrote to the terminal per clock second and for one cursor move,
#   - the time from a key sent with tmux send-keys to the frame that answers it.
# Bytes are counted by rupa itself: with RUPA_BYTE_COUNT_FILE set it keeps the number of bytes
# it has written to the terminal in that file. Not a test; it only prints what it measures.
#
# usage: bench/terminal_bench.sh [path/to/rupa] [idle seconds]
set -eu

rupa=${1:-${RUPA_BIN:-build/rupa}}
idle_seconds=${2:-30}
moves=10
[ -x "$rupa" ] || { echo "no rupa binary at $rupa (give its path)" >&2; exit 2; }
command -v tmux >/dev/null || { echo "tmux is not installed" >&2; exit 2; }
rupa=$(cd "$(dirname "$rupa")" && pwd)/$(basename "$rupa")

work=$(mktemp -d "${TMPDIR:-/tmp}/rupa-bench-XXXXXX")
t() { tmux -S "$work/tmux" -f /dev/null "$@"; }
cleanup() { t kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT INT TERM

# The 5 x 4 sample puzzle, in Shift-JIS (81 A0 is the empty square).
row='\201\240\201\240\201\240\201\240\201\240'
printf "Sample\r\n${row} 2,1\r\n${row} 1\r\n${row} 3\r\n${row} 1,1\r\n 1 2 1 2 2\r\n 2 1\r\n" \
    > "$work/SAMPLE.RUR"

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
count() { tr -d ' \n' < "$work/bytes" 2>/dev/null || echo 0; }
wait_for() {  # text on the pane, within 10 s
    deadline=$(( $(now_ms) + 10000 ))
    until t capture-pane -p -t bench | grep -q -- "$1"; do
        [ "$(now_ms)" -lt "$deadline" ] || { echo "timed out waiting for: $1" >&2; exit 1; }
        sleep 0.05
    done
}
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }

LC_ALL=C.UTF-8 t new-session -d -s bench -x 80 -y 25 \
    "cd '$work' && RUPA_BYTE_COUNT_FILE='$work/bytes' exec '$rupa' 77777777777"
pid=$(t display-message -p -t bench '#{pane_pid}')
wait_for SAMPLE.RUR
t send-keys -t bench Enter
wait_for ' 1   1 '
sleep 1

ticks_per_second=$(getconf CLK_TCK)
cpu_before=$(cpu_ticks)
bytes_before=$(count)
sleep "$idle_seconds"
cpu_after=$(cpu_ticks)
bytes_after=$(count)
cpu_ms=$(( (cpu_after - cpu_before) * 1000 / ticks_per_second ))
clock_bytes=$(( (bytes_after - bytes_before) / idle_seconds ))

# Cursor moves: bytes of the frame and the time until it is written. A clock second can fall
# into one of them, so the smallest byte count is the move alone.
move_bytes=""
latencies=""
i=0
while [ $i -lt $moves ]; do
    sleep 0.3
    before=$(count)
    start=$(now_ms)
    t send-keys -t bench Right
    until [ "$(count)" != "$before" ]; do
        [ $(( $(now_ms) - start )) -lt 5000 ] || { echo "no frame after a key" >&2; exit 1; }
    done
    latencies="$latencies $(( $(now_ms) - start ))"
    sleep 0.2  # the frame is written in one piece, but let a slow pipe settle
    move_bytes="$move_bytes $(( $(count) - before ))"
    i=$((i + 1))
done
smallest() { echo "$1" | tr ' ' '\n' | grep . | sort -n | head -1; }
median() { echo "$1" | tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "rupa terminal figures ($(basename "$rupa"), 80x25 tmux pane, TERM from tmux)"
echo "  idle CPU time over ${idle_seconds} s:        ${cpu_ms} ms"
echo "  bytes per clock second (idle average): ${clock_bytes}"
echo "  bytes for one cursor move (smallest):  $(smallest "$move_bytes")   (all:${move_bytes})"
echo "  key to frame, median of ${moves}:          $(median "$latencies") ms   (all:${latencies} ms)"
