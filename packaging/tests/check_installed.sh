#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build tree into a temporary prefix and validates what lands there.
# Arguments: build dir, application id, icon sizes, programs of this build (both space-separated).
set -euo pipefail
build=$1 id=$2 sizes=$3 programs=$4
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
need_tool desktop-file-validate desktop-file-utils
need_tool appstreamcli appstream
need_tool file file

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/usr
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log"; exit 1; }

actual=$(cd "$prefix" && find . -type f -printf '%P\n' | LC_ALL=C sort)
expected=$(expected_files "$id" "$sizes" "$programs")
[ "$actual" = "$expected" ] || fail "installed files differ from the expected list:
$(diff <(echo "$expected") <(echo "$actual") || true)"

check_desktop_files "$prefix" "$id" "$sizes" "$programs"
for program in $programs; do
  [ -x "$prefix/bin/$program" ] || fail "$program is not executable"
done

[ "$failures" -eq 0 ] || exit 1
echo "installed files valid: $(echo "$actual" | wc -l) files"
