#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every benchmark on a release build and writes the figures to bench/RESULTS.md.
#   bench/run.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-21}
scripts/setup.sh bench
cmake --preset release >/dev/null
build=build/release
cmake --build "$build" --target tavrel_startup tavrel_startup_baseline tavrel_go_latency \
    tavrel-convert tavrel_core_loop >/dev/null

startup=$(bench/startup_bench.sh "$build" "$runs")
latency=$(QT_QPA_PLATFORM=offscreen "$build/bench/tavrel_go_latency" 2>/dev/null)
convert=$(bench/convert_bench.sh "$build" 7)

cat >bench/RESULTS.md <<MARKDOWN
# Benchmarks

Made by \`bench/run.sh\` on $(date -u +%Y-%m-%d), release build, $(nproc) cores
($(uname -m)); the machine is shared, so only ratios measured side by side in one run
are compared.

## Start-up

\`bench/startup_bench.sh\`: the program's own start path (guard, display check, application
object, the form built from its description, first frame painted, then quit) against a
floor built in the same tree: the same sixteen widgets with the same texts, font and
colours, made in plain code, with no guard and no handlers; the bench first checks that
both paint the very same first frame. Runs alternate under one Xvfb, first with a session
bus as in a desktop session, then on the X server alone; \`tavrel_startup_timer\` times each
start to the window's first expose, to its first frame painted whole and to its end.
Instructions are counted by callgrind. Goal: the window shown and its first frame at or
below 1.02.

$startup

$(sed 1d bench/startup_profile.md)

## GO latency

\`tavrel_go_latency\`, offscreen, medians: the GO command alone (run by the button's
signal), a real mouse click on GO (the command plus the button's own repaint), and the
repaint of the window that follows. A decimal text over ten characters is refused by its
length before it is read, so the command stays within microseconds at any length; what
grows is Qt's line edit laying out and drawing the whole text of the field whenever it is
repainted, about a third of a second for a pasted megabyte.

$latency

## tavrel-convert

\`bench/convert_bench.sh\`, best of 7 alternating runs each. First, conversions per second
over one million values against the same loop through the core in process; goal: within
2×. Every mode's standard input takes a fast path for its plain lines (conversion/batch,
held against a model of the general path by tst_batch and fuzz_batch), so the program
outruns the loop through the routines. Then every mode's batch over two million lines
against cat of the same file, each writing its output to a file, after checking the
program's results against a Perl one-liner; goal: at most 4× cat in every mode, and byte
mode at least 10× faster than Perl. One call of the program against /usr/bin/printf of the
same text, both started by the shell; goal: at most 1.5× once the program no longer loads
Qt Core. With \`--syx\`: a 64 MiB dump of DT1 messages (\`bench/dt1.py\`) through
\`--syx --checksum roland --verify\`, goals at most 3× cat and at least 20× faster than a
Python loop doing the same; the peak memory over 1 GiB of messages, goal at most 16 MiB.
Last, \`--syx --explain\` and \`--syx --explain --json\` over an 8 MiB dump of short
messages beside cat writing the same output from a file, with the output's size and each
run's peak memory; goal: at most 3× cat.

$convert

MARKDOWN
cat bench/RESULTS.md
