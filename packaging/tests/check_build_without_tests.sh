#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A build without the tests must configure with GoogleTest and Qt Test out of reach, and one
# with them must not: so the switch, not the machine, decides what the build needs.
# Arguments: source tree.
set -euo pipefail
source_tree=$1
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
out_of_reach=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_Qt6Test=ON
              -DTARVOLEN_SKIP_DIRS="bench;fuzz")
if ! cmake -S "$source_tree" -B "$tmp/without" -DBUILD_TESTING=OFF "${out_of_reach[@]}" >"$tmp/without.log" 2>&1; then
  cat "$tmp/without.log"
  fail "the build without tests does not configure without GoogleTest and Qt Test"
elif grep -q 'add_test\|gtest_discover_tests' "$tmp/without/CTestTestfile.cmake" 2>/dev/null; then
  fail "the build without tests still registers tests"
fi
if cmake -S "$source_tree" -B "$tmp/with" "${out_of_reach[@]}" >"$tmp/with.log" 2>&1; then
  fail "the build with tests configures without GoogleTest"
fi
[ "$failures" -eq 0 ] || exit 1
echo "without tests the build needs neither GoogleTest nor Qt Test"
