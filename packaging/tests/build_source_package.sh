#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the source package and the binary packages from a copy of the source tree, as a
# maintainer would from a fresh clone: the upstream tarball from the tree less debian/, then
# dpkg-buildpackage with the tests left out (the suite that runs this has run them). The
# results stay in the output folder for the checks that follow.
# Arguments: source tree, output folder, upstream version.
set -euo pipefail
source_tree=$1 out=$2 upstream=$3
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
need_tool dpkg-buildpackage dpkg-dev
need_tool dh debhelper

rm -rf "$out"
copy=$out/tarvolen-$upstream
mkdir -p "$copy"
# The files the tree tracks (and new ones not yet committed), never a build folder.
if git -C "$source_tree" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$source_tree" && git ls-files -z --cached --others --exclude-standard) \
    | (cd "$source_tree" && xargs -0 cp -P --parents -t "$copy" 2>/dev/null || true)
else
  (cd "$source_tree" && find . -mindepth 1 -maxdepth 1 ! -name 'build*' ! -name .git -print0) \
    | (cd "$source_tree" && xargs -0 cp -a -t "$copy")
  rm -rf "$copy/debian/build"
fi
[ -f "$copy/debian/control" ] || { echo "FAIL: no debian/control in the copy of $source_tree" >&2; exit 1; }
tar -C "$out" --exclude="tarvolen-$upstream/debian" --sort=name --owner=0 --group=0 --numeric-owner \
  -cJf "$out/tarvolen_$upstream.orig.tar.xz" "tarvolen-$upstream"

jobs=$(nproc)
if ! (cd "$copy" && DEB_BUILD_OPTIONS="nocheck parallel=$jobs" dpkg-buildpackage -us -uc >"$out/build.log" 2>&1); then
  tail -n 60 "$out/build.log"
  echo "FAIL: dpkg-buildpackage failed; the whole log is $out/build.log" >&2
  exit 1
fi
echo "built in $out: $(cd "$out" && ls -- *.dsc *.deb | tr '\n' ' ')"
