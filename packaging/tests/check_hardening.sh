#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs hardening-check on the programs of the built packages: position independence, the stack
# protector, fortified calls, read-only relocations, immediate binding and control flow
# protection must all be there.
# Arguments: the folder of the built packages, programs (space-separated), Debian version.
set -euo pipefail
out=$1 programs=$2 version=$3
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
need_tool hardening-check devscripts
need_tool objdump binutils

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
arch=$(dpkg --print-architecture)
# The linker marks a program as protected against control flow attacks only when every object
# in it is, the C library's start files included; where those lack the mark (Debian 12), no
# program can carry it, and the check looks for the protection in the program's code instead.
waive=()
start_files=$(gcc -print-file-name=Scrt1.o)
if [[ $arch == amd64 || $arch == i386 ]] && ! readelf -n "$start_files" | grep -q 'IBT, SHSTK'; then
  waive=(--nocfprotection)
fi
for program in $programs; do
  deb=$out/${program}_${version}_$arch.deb
  [ -f "$deb" ] || { fail "no $(basename "$deb")"; continue; }
  dpkg-deb -x "$deb" "$tmp/$program"
  binary=$tmp/$program/usr/bin/$program
  hardening-check "${waive[@]}" "$binary" || fail "hardening-check ${waive[*]} $program"
  if [ ${#waive[@]} -gt 0 ]; then
    # The note is lost at the link, but the program's own code must still mark its branch targets.
    objdump -d --no-show-raw-insn "$binary" | grep -c endbr64 >"$tmp/count" || true
    [ "$(cat "$tmp/count")" -gt 100 ] || fail "$program: no control flow protection in its code ($(cat "$tmp/count") endbr64)"
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "hardened: $programs"
