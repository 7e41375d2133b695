#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages of the build tree and runs lintian on those of the given
# components: no error and no warning may remain. Its full report, informational tags and
# pedantic ones included, is printed for the reader.
# Arguments: build dir, components (space-separated), version.
set -euo pipefail
build=$1 components=$2 version=$3
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
need_tool cpack cmake
need_tool lintian lintian

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 \
  || { cat "$tmp/cpack.log"; exit 1; }
arch=$(dpkg --print-architecture)
debs=()
for component in $components; do
  debs+=("$tmp/out/${component}_${version}_$arch.deb")
  [ -f "${debs[-1]}" ] || { ls -l "$tmp/out"; echo "FAIL: no $(basename "${debs[-1]}")" >&2; exit 1; }
done

echo "lintian $(lintian --version | sed 's/^Lintian v//') on: ${debs[*]##*/}"
status=0
lintian --fail-on error,warning --display-info --pedantic --tag-display-limit 0 "${debs[@]}" \
  >"$tmp/report" 2>"$tmp/errors" || status=$?
cat "$tmp/report"
# As root lintian says that it would rather not be; anything else on its error stream counts.
if grep -v '^running with root privileges is not recommended!$' "$tmp/errors" >&2; then
  [ "$status" -ne 0 ] || status=1
fi
if [ "$status" -ne 0 ]; then
  echo "FAIL: lintian reports errors or warnings (status $status)" >&2
  exit 1
fi
echo "lintian: no error, no warning"
