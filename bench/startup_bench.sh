#!/usr/bin/env bash
# Start-up of the program against the plain-code floor, alternating runs under one Xvfb:
# median wall time and peak memory over RUNS, and the instructions counted by callgrind.
# Prints a Markdown table.
#   bench/startup_bench.sh [BUILD_DIR [RUNS]]    BUILD_DIR: an optimised build
set -euo pipefail
# A guard of the benchmark's own, away from any copy the user runs: where namespaces are
# permitted the script runs again in a mount namespace of its own, on an empty /run.
map=()
[[ $(id -u) -eq 0 ]] || map=(--map-root-user)
if [[ -z ${TAVREL_BENCH_PRIVATE:-} ]] && unshare --mount "${map[@]}" true 2>/dev/null; then
    exec unshare --mount "${map[@]}" -- env TAVREL_BENCH_PRIVATE=1 sh -c \
        'mount -t tmpfs -o mode=0755 tmpfs /run && mkdir -p -m 0700 /run/user/0 && exec "$@"' \
        sh bash "$0" "$@"
fi
build=${1:-$(dirname "$0")/../build/release}
runs=${2:-21}
cmake --build "$build" --target tavrel_startup tavrel_startup_baseline >/dev/null
ours=$build/bench/tavrel_startup
floor=$build/bench/tavrel_startup_baseline

work=$(mktemp -d)
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do
    [[ -s $work/display ]] && break
    sleep 0.05
done
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 0700 "$XDG_RUNTIME_DIR"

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
