#!/bin/sh
# Runs every fuzz target built in BUILD_DIR for SECONDS each on a copy of its seed corpus
# (fuzz/corpus/<target>/), so that the committed corpus never grows. Fails when any target
# finds a crash, a leak, undefined behaviour or a hang; what it found is kept in
# BUILD_DIR/fuzz-artifacts/. FUZZ_PARALLEL targets run at once (default 2).
#
#   sh scripts/run-fuzzers.sh BUILD_DIR SECONDS
set -u

if [ $# -ne 2 ]; then
    echo "usage: $0 BUILD_DIR SECONDS" >&2
    exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd) || exit 2
seconds=$2
parallel=${FUZZ_PARALLEL:-2}
# Longer than any one input may take.
input_timeout=${FUZZ_INPUT_TIMEOUT:-30}

work=$(mktemp -d "${TMPDIR:-/tmp}/rupa-fuzz-XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT INT TERM
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"

targets=$(find "$build" -maxdepth 1 -type f -name '*_fuzz' -perm -u+x | sort)
if [ -z "$targets" ]; then
    echo "no fuzz targets in $build (configure with -DRUPA_FUZZ=ON and clang++)" >&2
    exit 1
fi

run_one() {
    target=$1
    name=$(basename "$target")
    corpus="$work/$name/corpus"
    mkdir -p "$corpus"
    if [ -d "$root/fuzz/corpus/$name" ]; then
        cp "$root/fuzz/corpus/$name"/* "$corpus"/ 2>/dev/null
    fi
    # Absolute paths throughout: a target may change its current directory.
    "$target" -max_total_time="$seconds" -timeout="$input_timeout" -print_final_stats=1 \
        -artifact_prefix="$artifacts/$name-" "$corpus" >"$work/$name/log" 2>&1
    echo $? >"$work/$name/status"
}

status=0
running=0
for target in $targets; do
    run_one "$target" &
    running=$((running + 1))
    if [ "$running" -ge "$parallel" ]; then
        wait
        running=0
    fi
done
wait

for target in $targets; do
    name=$(basename "$target")
    result=$(cat "$work/$name/status" 2>/dev/null || echo 1)
    units=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name/log" | tail -n 1)
    if [ "$result" -eq 0 ]; then
        echo "$name: passed, ${units:-?} inputs in ${seconds}s"
    else
        echo "$name: FAILED (status $result); the end of its log:"
        tail -n 40 "$work/$name/log"
        status=1
    fi
done
exit $status
