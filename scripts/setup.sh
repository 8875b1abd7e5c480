#!/usr/bin/env bash
# Installs the Debian packages that Tavrel needs and that are missing.
#   scripts/setup.sh run    to build and start the program
#   scripts/setup.sh test   to build it and run every test as well
#   scripts/setup.sh bench  to run the benchmarks
set -euo pipefail

# dpkg-dev and file: cpack -G DEB reads the libraries' dependencies with them.
build=(cmake ninja-build g++ qt6-base-dev libgl-dev dpkg-dev file pkg-config libxcb1-dev)
runtime=(fonts-ipafont-gothic qt6-wayland)
# desktop-file-utils, appstream: validators; binutils-mingw-w64-x86-64: windres;
# g++-mingw-w64-x86-64-posix: compiles the Windows guard;
# clang, libclang-rt-14-dev: libFuzzer for fuzz/run.sh.
testing=(xvfb xauth openbox xdotool xclip x11-utils clang-format
         desktop-file-utils appstream binutils-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix
         clang libclang-rt-14-dev)

bench=(xvfb xauth time valgrind)

packages=("${build[@]}" "${runtime[@]}")
case "${1:-run}" in
test) packages+=("${testing[@]}") ;;
bench) packages+=("${bench[@]}") ;;
esac

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
    sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
