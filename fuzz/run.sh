#!/usr/bin/env bash
# Builds the fuzz target of the conversion core with clang and runs it for a bounded time,
# starting from a copy of the seed corpus. Inputs it finds stay in the build directory; a
# failing input is kept there too and shown.
#   fuzz/run.sh [seconds]    default 60
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=build/fuzz
scripts/setup.sh test

cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build"

# The seeds stay as they are; the run adds to a copy.
rm -rf "$build/corpus" "$build/artifacts"
mkdir -p "$build/corpus" "$build/artifacts"
cp fuzz/corpus/* "$build/corpus/"

log=$build/fuzz.log
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
echo "Fuzzing the conversion core for $seconds s"
status=0
"$build/fuzz_conversion" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -dict=fuzz/conversion.dict -artifact_prefix="$build/artifacts/" -print_final_stats=1 \
    "$build/corpus" >"$log" 2>&1 || status=$?

if [[ $status -ne 0 ]]; then
    tail -n 40 "$log"
    for input in "$build"/artifacts/*; do
        [[ -f $input ]] || continue
        echo "Failing input $input:"
        od -A d -t x1z "$input" | head -n 20
        echo "Repeat with: $build/fuzz_conversion $input"
    done
    exit "$status"
fi
grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
echo "Corpus: $(find fuzz/corpus -type f | wc -l) seeds, $(find "$build/corpus" -type f | wc -l) inputs after the run"
