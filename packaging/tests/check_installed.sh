#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs each component of the build tree into a temporary prefix of its own and validates
# what lands there; then installs the whole tree, which must be exactly the components together,
# so that no file is left out of every package.
# Arguments: build dir, application id, icon sizes, programs of this build, components (all three
# space-separated).
set -euo pipefail
build=$1 id=$2 sizes=$3 programs=$4 components=$5
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"
need_tool desktop-file-validate desktop-file-utils
need_tool appstreamcli appstream
need_tool file file
need_tool lexgrog man-db

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

all_expected=""
for component in $components; do
  prefix=$tmp/$component/usr
  cmake --install "$build" --prefix "$prefix" --component "$component" >"$tmp/install.log" 2>&1 \
    || { cat "$tmp/install.log"; exit 1; }
  actual=$(cd "$prefix" && find . -type f -printf '%P\n' | LC_ALL=C sort)
  expected=$(expected_files "$component" "$id" "$sizes" "$programs")
  all_expected+="$expected"$'\n'
  [ "$actual" = "$expected" ] || fail "component $component: installed files differ from the expected list:
$(diff <(echo "$expected") <(echo "$actual") || true)"

  [ "$component" = tarvolen ] && check_desktop_files "$prefix" "$id" "$sizes" "$programs"
  check_manual_pages "$prefix" "$component"
  if [[ " $programs " == *" $component "* ]]; then
    [ -x "$prefix/bin/$component" ] || fail "$component is not executable"
  fi
done

cmake --install "$build" --prefix "$tmp/all/usr" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log"; exit 1; }
actual=$(cd "$tmp/all/usr" && find . -type f -printf '%P\n' | LC_ALL=C sort)
expected=$(echo -n "$all_expected" | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "the whole install is not the components together:
$(diff <(echo "$expected") <(echo "$actual") || true)"

[ "$failures" -eq 0 ] || exit 1
echo "installed files valid: $(echo "$actual" | wc -l) files in the components $components"
