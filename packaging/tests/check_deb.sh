#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package of the build tree into a temporary folder and checks its control
# fields, its file list and the files it unpacks.
# Arguments: build dir, application id, icon sizes, programs of this build (both space-separated),
# version, one-line description.
set -euo pipefail
build=$1 id=$2 sizes=$3 programs=$4 version=$5 summary=$6
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
need_tool cpack cmake
need_tool dpkg-deb dpkg
need_tool dpkg-shlibdeps dpkg-dev
need_tool desktop-file-validate desktop-file-utils
need_tool appstreamcli appstream
need_tool file file

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 \
  || { cat "$tmp/cpack.log"; exit 1; }

arch=$(dpkg --print-architecture)
deb=$tmp/out/tarvolen_${version}_$arch.deb
[ -f "$deb" ] || { ls -l "$tmp/out"; echo "FAIL: no $(basename "$deb")" >&2; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
expect_field() {
  local value
  value=$(field "$1")
  [ "$value" = "$2" ] || fail "$1: '$value', expected '$2'"
}
expect_field Package tarvolen
expect_field Version "$version"
expect_field Architecture "$arch"
expect_field Section utils
expect_field Priority optional
expect_field Homepage https://brenmoth.example
field Maintainer | grep -Eq '^[^<]+ <[^@> ]+@[^> ]+>$' || fail "Maintainer: '$(field Maintainer)'"
description=$(field Description)
[ "$(head -n 1 <<<"$description")" = "$summary" ] || fail "Description begins '$(head -n 1 <<<"$description")'"
[ "$(wc -l <<<"$description")" -ge 3 ] || fail "Description has no long text"
grep -q 'GBK' <<<"$description" || fail "the long description does not say what the tool reads"

# Package names of a relationship field, one per line, alternatives and versions dropped.
names_in() { tr ',|' '\n\n' <<<"$1" | sed -e 's/(.*//' -e 's/[[:space:]]//g' -e '/^$/d'; }
depends=$(field Depends)
if [ -n "$programs" ]; then
  for lib in libc6 libstdc++6; do
    names_in "$depends" | grep -qx "$lib" || fail "Depends lacks $lib: $depends"
  done
  # Every dependency comes from this machine's libraries, so each must be installed here.
  for name in $(names_in "$depends"); do
    dpkg-query -W -f='${db:Status-Status}' "$name" 2>/dev/null | grep -qx installed \
      || fail "Depends names $name, which is not installed here"
  done
else
  [ -z "$depends" ] || fail "a package without programs depends on: $depends"
fi
if [[ " $programs " == *" tarvolen "* ]]; then
  for lib in libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6; do
    names_in "$depends" | grep -qx "$lib" || fail "Depends lacks $lib: $depends"
  done
  names_in "$(field Recommends)" | grep -qx fonts-wqy-microhei || fail "no CJK font recommended"
  if compgen -G '/var/lib/apt/lists/*_Packages' >/dev/null; then
    for name in $(names_in "$(field Recommends)") $(names_in "$(field Suggests)"); do
      apt-cache show --no-all-versions "$name" >/dev/null 2>&1 || fail "apt knows no package $name"
    done
  fi
fi

# The file list: exactly the expected files under /usr, owned by root, with the usual modes.
listing=$(dpkg-deb -c "$deb")
actual=$(awk '$1 !~ /^d/ { sub(/^\.\/usr\//, "", $6); print $6 }' <<<"$listing" | LC_ALL=C sort)
expected=$(expected_files "$id" "$sizes" "$programs")
[ "$actual" = "$expected" ] || fail "package files differ from the expected list:
$(diff <(echo "$expected") <(echo "$actual") || true)"
while read -r mode owner _ _ _ path _; do
  case $mode in d*) continue ;; esac
  [ "$owner" = root/root ] || fail "$path is owned by $owner"
  case $path in
    ./usr/bin/*) [ "$mode" = -rwxr-xr-x ] || fail "$path has mode $mode" ;;
    *) [ "$mode" = -rw-r--r-- ] || fail "$path has mode $mode" ;;
  esac
done <<<"$listing"

# What the package unpacks is as valid as an install, and its programs find their libraries.
dpkg-deb -x "$deb" "$tmp/root"
check_desktop_files "$tmp/root/usr" "$id" "$sizes" "$programs"
for program in $programs; do
  file -b "$tmp/root/usr/bin/$program" | grep -q ', stripped' || fail "$program is not stripped"
  missing=$(ldd "$tmp/root/usr/bin/$program" | grep 'not found' || true)
  [ -z "$missing" ] || fail "$program: $missing"
done

[ "$failures" -eq 0 ] || exit 1
echo "package $(basename "$deb") valid: $(echo "$actual" | wc -l) files, Depends: ${depends:-none}"
