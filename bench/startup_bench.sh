#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Start-up of the program against the plain-code floor, alternating runs under one Xvfb:
# median wall time and peak memory over RUNS, and the instructions counted by callgrind.
# Prints a Markdown table.
#   bench/startup_bench.sh [BUILD_DIR [RUNS]]    BUILD_DIR: an optimised build
set -euo pipefail
source "$(dirname "$0")/../scripts/lib/xserver.sh"
# A guard of its own, away from any copy the user runs.
xserver_private_places "$0" "$@"
build=${1:-$(dirname "$0")/../build/release}
runs=${2:-21}
cmake --build "$build" --target tavrel_startup tavrel_startup_baseline >/dev/null
ours=$build/bench/tavrel_startup
floor=$build/bench/tavrel_startup_baseline

work=$(mktemp -d)
trap 'xserver_stop; rm -rf "$work"' EXIT
# A display of the benchmark's own.
xserver_start "$work"

# run PROGRAM: one start, appending "milliseconds kilobytes" to PROGRAM's list
run() {
    local start end
    start=$(date +%s%N)
    /usr/bin/time -f '%M' -o "$work/rss" "$1" >/dev/null 2>&1
    end=$(date +%s%N)
    echo "$(((end - start) / 1000000)) $(cat "$work/rss")" >>"$work/$(basename "$1").times"
}
for ((i = 0; i < runs; ++i)); do
    run "$ours"
    run "$floor"
done

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
column() { awk -v c="$2" '{ print $c }' "$work/$(basename "$1").times" | median; }

# Summed over the process and anything it forks (the session bus may be started).
instructions() {
    valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.%p" "$1" 2>&1 |
        awk '/Collected :/ { n += $NF } END { print n }'
}

row() {
    awk -v name="$1" -v a="$2" -v b="$3" -v unit="$4" 'BEGIN {
        printf "| %s | %s%s | %s%s | %.2f |\n", name, a, unit, b, unit, a / b
    }'
}
echo "| Figure | tavrel | baseline | ratio |"
echo "|---|---|---|---|"
row "wall time, median of $runs" "$(column "$ours" 1)" "$(column "$floor" 1)" " ms"
row "peak RSS, median of $runs" "$(column "$ours" 2)" "$(column "$floor" 2)" " KB"
row "instructions (callgrind)" "$(instructions "$ours")" "$(instructions "$floor")" ""
