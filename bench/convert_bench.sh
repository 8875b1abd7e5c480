#!/usr/bin/env bash
# Conversions per second of tavrel-convert over a file of one million values, beside the
# same conversions through the core in process (tavrel_core_loop), measured in one run.
# Each figure is the best of ROUNDS; the program's time is its whole run, start-up and
# input/output included, the loop's only the conversions. The ratio is the program's time
# over the loop's. Prints a Markdown table.
#   bench/convert_bench.sh [BUILD_DIR [ROUNDS]]    BUILD_DIR: an optimised build
set -euo pipefail
build=${1:-$(dirname "$0")/../build/release}
rounds=${2:-5}
if [[ ! -f $build/CMakeCache.txt ]]; then
    echo "no build in $build; make one with: cmake --preset release" >&2
    exit 2
fi
cmake --build "$build" --target tavrel-convert tavrel_core_loop >/dev/null
cli=$build/convert/tavrel-convert
loop=$build/bench/tavrel_core_loop

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
values=1000000
# Every value 0 to 16383 in a scrambled order, over and over.
awk -v n=$values 'BEGIN { for (i = 0; i < n; ++i) print (i * 7919) % 16384 }' >"$work/decimal"
"$cli" --to-hex <"$work/decimal" >"$work/bytes"
"$cli" --to-hex --nibble <"$work/decimal" >"$work/nibbles"

now() { date +%s%N; }

# Alternates runs of the two, so that a busy moment of the machine slows both alike.
#   measure LABEL INPUT OPTION...
measure() {
    local label=$1 input=$2
    shift 2
    "$cli" "$@" <"$input" >"$work/cli.out"
    local best_cli=0 best_core=0 start elapsed core
    for ((r = 0; r < rounds; ++r)); do
        start=$(now)
        "$cli" "$@" <"$input" >/dev/null
        elapsed=$(($(now) - start))
        core=$("$loop" "$@" "$input" "$work/loop.out" 1)
        core=${core#* }
        if ((best_cli == 0 || elapsed < best_cli)); then
            best_cli=$elapsed
        fi
        if ((best_core == 0 || core < best_core)); then
            best_core=$core
        fi
    done
    if ! cmp -s "$work/cli.out" "$work/loop.out"; then
        echo "$label: the program and the core loop give different results" >&2
        exit 1
    fi
    awk -v label="$label" -v n=$values -v cli=$best_cli -v core=$best_core 'BEGIN {
        printf "| %s | %.2f M/s | %.2f M/s | %.2f |\n", label, n / cli * 1000, n / core * 1000,
            cli / core
    }'
}

echo "| Conversion | tavrel-convert | core in process | ratio |"
echo "|---|---|---|---|"
measure "bytes to decimal" "$work/bytes"
measure "nibbles to decimal" "$work/nibbles" --nibble
measure "decimal to bytes" "$work/decimal" --to-hex
measure "decimal to nibbles" "$work/decimal" --to-hex --nibble
