#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Compiles the Windows version resource with windres and checks the compiled bytes: the
# version numbers, the Japanese / code page 932 translation and every string, as the
# UTF-16 that Windows reads, next to its name.
#   check-rc.sh WINDRES PREPROCESSOR RC VERSION COMPANY_NAME LEGAL_COPYRIGHT
set -uo pipefail
if [[ $# -ne 6 ]]; then
    echo "usage: $0 WINDRES PREPROCESSOR RC VERSION COMPANY_NAME LEGAL_COPYRIGHT" >&2
    exit 2
fi
windres=$1 preprocessor=$2 rc=$3 version=$4 company=$5 copyright=$6

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# windres runs the C preprocessor; the host compiler stands in for the MinGW one.
if ! "$windres" --preprocessor="$preprocessor" --preprocessor-arg=-E --preprocessor-arg=-xc \
    --preprocessor-arg=-DRC_INVOKED -i "$rc" -O res -o "$work/version.res"; then
    echo "FAIL: windres could not compile $rc" >&2
    exit 1
fi
bytes=$(od -An -tx1 -v "$work/version.res" | tr -d ' \n')

utf16() {
    printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE | od -An -tx1 -v | tr -d ' \n'
}
le16() {
    printf '%02x%02x' $(($1 & 255)) $(($1 >> 8))
}

status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}

# VS_FIXEDFILEINFO: signature, structure version, then file and product version.
IFS=. read -r major minor patch tweak <<<"$version"
numbers=$(le16 "$minor")$(le16 "$major")$(le16 "${tweak:-0}")$(le16 "$patch")
[[ $bytes == *bd04effe00000100"$numbers$numbers"* ]] ||
    fail "fixed file and product version are not $version"

# The resource is Japanese, and so is its one translation: language 0x411, code page 932.
"$windres" -i "$work/version.res" -O rc >"$work/decompiled.rc" 2>&1
grep -q '^LANGUAGE 17, 1$' "$work/decompiled.rc" || fail "resource language is not Japanese"
[[ $bytes =~ $(utf16 Translation)0000(0000)?$(le16 0x411)$(le16 932) ]] ||
    fail "translation is not Japanese, code page 932"
[[ $bytes == *"$(utf16 041103a4)"* ]] || fail "no string table 041103a4"

# A string: its name, NUL, padding to 32 bits, its value, NUL.
check_string() {
    local name value
    name=$(utf16 "$1")0000
    value=$(utf16 "$2")0000
    [[ $bytes =~ $name(0000)?$value ]] || fail "$1 is not \"$2\""
}
check_string Comments "フリーウェア"
check_string CompanyName "$company"
check_string FileDescription "Tavrelデータコンバートプログラム"
check_string FileVersion "$version"
check_string InternalName "Tavrel"
check_string LegalCopyright "$copyright"
check_string OriginalFilename "Tavrel.exe"
check_string ProductName "Tavrel"
check_string ProductVersion "$version"

[[ $status -eq 0 ]] && echo "version resource: OK"
exit $status
