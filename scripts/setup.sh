#!/usr/bin/env bash
# Installs the Debian packages that Tavrel needs and that are missing.
#   scripts/setup.sh run    to build and start the program
#   scripts/setup.sh test   to build it and run every test as well
set -euo pipefail

build=(cmake ninja-build g++ qt6-base-dev libgl-dev)
runtime=(fonts-ipafont-gothic)
testing=(xvfb xauth openbox xdotool xclip x11-utils clang-format)

packages=("${build[@]}" "${runtime[@]}")
if [[ "${1:-run}" == test ]]; then
    packages+=("${testing[@]}")
fi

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
