#!/usr/bin/env bash
# Renders the window, with a window manager's frame, on a private X server and saves it
# as docs/screenshot.png (or the file given).
#   scripts/screenshot.sh [OUTPUT.png]
set -euo pipefail
# A guard of its own, away from any copy the user runs: where namespaces are permitted the
# script runs again in a mount namespace of its own, on an empty /run.
map=()
[[ $(id -u) -eq 0 ]] || map=(--map-root-user)
if [[ -z ${TAVREL_SCREENSHOT_PRIVATE:-} ]] && unshare --mount "${map[@]}" true 2>/dev/null; then
    exec unshare --mount "${map[@]}" -- env TAVREL_SCREENSHOT_PRIVATE=1 sh -c \
        'mount -t tmpfs -o mode=0755 tmpfs /run && mkdir -p -m 0700 /run/user/0 && exec "$@"' \
        sh bash "$0" "$@"
fi
cd "$(dirname "$0")/.."
output=${1:-docs/screenshot.png}
title='Tavrelデータコンバート'

for tool in Xvfb openbox xdotool xprop xwininfo; do
    if ! command -v "$tool" >/dev/null; then
        echo "screenshot: $tool is missing; scripts/setup.sh test installs it" >&2
        exit 1
    fi
done

# xgrab is built with the tests.
cmake --preset release -DTAVREL_BUILD_TESTS=ON >/dev/null
cmake --build --preset release --target tavrel xgrab

work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The X server picks a free display and writes its number to the file.
exec {displayfd}>"$work/display"
Xvfb -displayfd "$displayfd" -screen 0 1280x1024x24 -nolisten tcp -noreset \
    2>"$work/xvfb.log" &
pids+=($!)
exec {displayfd}>&-
for _ in $(seq 100); do
    [[ -s $work/display ]] && break
    sleep 0.1
done
if [[ ! -s $work/display ]]; then
    echo "screenshot: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi

DISPLAY=":$(tr -d '\n' <"$work/display")"
export DISPLAY
unset WAYLAND_DISPLAY QT_QPA_PLATFORM SESSION_MANAGER
# Not the user's settings.
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 0700 "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
export LC_ALL=C.UTF-8

# A window mapped before openbox runs its startup command may be left unmanaged.
openbox --sm-disable --startup 'xprop -root -f _SCREENSHOT_WM_READY 8s -set _SCREENSHOT_WM_READY 1' \
    >"$work/openbox.log" 2>&1 &
pids+=($!)
ready() { xprop -root _SCREENSHOT_WM_READY 2>/dev/null | grep -q ' = '; }
for _ in $(seq 100); do
    ready && break
    sleep 0.1
done
if ! ready; then
    echo "screenshot: openbox did not start:" >&2
    cat "$work/openbox.log" >&2
    exit 1
fi

build/release/app/tavrel &
program=$!
pids+=("$program")
window=$(timeout 20 xdotool search --sync --all --onlyvisible --pid "$program" \
    --name "^$title\$" | head -n 1) || true
if [[ -z $window ]]; then
    echo "screenshot: the window did not appear" >&2
    exit 1
fi

# It moves to the centre once its frame is known; wait until it stays put.
place() { xwininfo -id "$window" | grep -E 'Absolute upper-left|Width|Height'; }
previous=
for _ in $(seq 50); do
    current=$(place)
    [[ $current == "$previous" ]] && break
    previous=$current
    sleep 0.2
done

value() { awk -v label="$1" -F: '$1 ~ label { gsub(/ /, "", $2); print $2 }' <<<"$current"; }
x=$(value 'Absolute upper-left X')
y=$(value 'Absolute upper-left Y')
width=$(value 'Width')
height=$(value 'Height')
# left, right, top, bottom
read -r left right top bottom < <(xprop -id "$window" -notype _NET_FRAME_EXTENTS |
    sed -n 's/.*= *//p' | tr -d ',') || true
: "${left:=0}" "${right:=0}" "${top:=0}" "${bottom:=0}"

mkdir -p "$(dirname "$output")"
build/release/tests/xgrab "$output" 0 $((x - left)) $((y - top)) \
    $((width + left + right)) $((height + top + bottom))
echo "saved $output ($((width + left + right))x$((height + top + bottom)))"
