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

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
arch=$(dpkg --print-architecture)
for program in $programs; do
  deb=$out/${program}_${version}_$arch.deb
  [ -f "$deb" ] || { fail "no $(basename "$deb")"; continue; }
  dpkg-deb -x "$deb" "$tmp/$program"
  hardening-check "$tmp/$program/usr/bin/$program" || fail "hardening-check $program"
done
[ "$failures" -eq 0 ] || exit 1
echo "hardened: $programs"
