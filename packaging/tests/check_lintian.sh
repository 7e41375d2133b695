#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs lintian, pedantic tags included, on the source package and the binary and debug symbol
# packages built from it: no tag may remain but those the packaging overrides, each with its
# reason. The full report, overridden tags included, is printed for the reader.
# Arguments: the folder of the built packages, Debian version.
set -euo pipefail
out=$1 version=$2
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
need_tool lintian lintian

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
changes=$out/tarvolen_${version}_$(dpkg --print-architecture).changes
[ -f "$changes" ] || { ls -l "$out"; echo "FAIL: no $(basename "$changes")" >&2; exit 1; }
grep -q "tarvolen_$version.dsc" "$changes" || { echo "FAIL: $changes holds no source package" >&2; exit 1; }

echo "lintian $(lintian --version | sed 's/^Lintian v//') on: $(basename "$changes") and what it lists"
status=0
lintian --fail-on error,warning,info,pedantic --display-info --pedantic --tag-display-limit 0 \
  "$changes" >"$tmp/report" 2>"$tmp/errors" || status=$?
cat "$tmp/report"
# As root lintian says that it would rather not be; anything else on its error stream counts.
if grep -v '^running with root privileges is not recommended!$' "$tmp/errors" >&2; then
  [ "$status" -ne 0 ] || status=1
fi
# A tag with no level that --fail-on names would still be a tag left.
if grep -E '^[EWIPXC]: ' "$tmp/report" >/dev/null; then
  [ "$status" -ne 0 ] || status=1
fi
# The overridden tags with their reasons, for the reader (shown so, they count as failures).
echo "overridden:"
lintian --display-info --pedantic --show-overrides --tag-display-limit 0 "$changes" 2>/dev/null \
  | grep -E '^(N|O): ' || true
if [ "$status" -ne 0 ]; then
  echo "FAIL: lintian reports tags (status $status)" >&2
  exit 1
fi
echo "lintian: no tag but the overridden ones"
