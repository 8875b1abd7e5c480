#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a temporary prefix, checks the installed tree, starts the
# installed program offscreen and, where Xvfb is there, checks the window it shows.
#   check-install.sh CMAKE BUILD_DIR CONFIG APP_ID VERSION
#   check-install.sh --window PROGRAM WM_CLASS TITLE    (run by xvfb-run)
set -uo pipefail
# A UTF-8 locale, as a desktop session has: the window title is Japanese, and without one
# Xlib writes its legacy form in Latin-1 and xprop prints escapes.
export LC_ALL=C.UTF-8
here=$(cd "$(dirname "$0")" && pwd)
source "$here/tree.sh"

# The program maps a window with the title, under the X class the desktop entry names.
check_window() {
    local program=$1 wm_class=$2 title=$3 runtime pid window status=0
    runtime=$(mktemp -d)
    env -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$runtime" "$program" &
    pid=$!
    local tries=0
    window=
    while [[ -z $window && $tries -lt 100 ]] && kill -0 "$pid" 2>/dev/null; do
        sleep 0.2
        window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
        tries=$((tries + 1))
    done
    if [[ -z $window ]]; then
        fail "no window shown within 20 s"
        status=1
    else
        local class name
        class=$(xprop -id "$window" WM_CLASS)
        name=$(xprop -id "$window" _NET_WM_NAME)
        [[ $class == *", \"$wm_class\"" ]] ||
            fail "window class is $class, the desktop entry says $wm_class" || status=1
        [[ $name == *"= \"$title\"" ]] || fail "window title is $name, not $title" || status=1
    fi
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    rm -rf "$runtime"
    return $status
}

if [[ ${1:-} == --window ]]; then
    check_window "$2" "$3" "$4"
    exit
fi

if [[ $# -ne 5 ]]; then
    echo "usage: $0 CMAKE BUILD_DIR CONFIG APP_ID VERSION" >&2
    exit 2
fi
cmake=$1 build=$2 config=$3 id=$4 version=$5

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
prefix=$root/usr
if ! "$cmake" --install "$build" --config "$config" --prefix "$prefix" >"$root/install.log"; then
    cat "$root/install.log" >&2
    fail "cmake --install failed"
    exit 1
fi

status=0
check_tree "$prefix" "$id" "$version" || status=1

desktop=$prefix/share/applications/$id.desktop
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "installed desktop entry does not validate" || status=1
fi
# The metainfo, desktop entry and icon as a desktop's software center finds them together.
if command -v appstreamcli >/dev/null; then
    appstreamcli validate-tree --no-net "$root" >"$root/tree.log" 2>&1 ||
        { cat "$root/tree.log" >&2; fail "appstreamcli validate-tree failed"; status=1; }
fi

check_starts "$prefix" || status=1

if command -v xvfb-run >/dev/null && command -v xdotool >/dev/null && command -v xprop >/dev/null
then
    xvfb-run -a "$0" --window "$prefix/bin/tavrel" "$(desktop_value "$desktop" StartupWMClass)" \
        "$(desktop_value "$desktop" 'Name\[ja\]')" || status=1
else
    echo "xvfb-run, xdotool or xprop missing: the shown window is not checked"
fi

[[ $status -eq 0 ]] && echo "installed tree and program: OK"
exit $status
