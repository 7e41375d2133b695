#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Each option that a program's --help lists is documented in every one of its manual pages: it
# heads an entry of the page's option list, as the rendered page shows it.
# Arguments: the program, then its manual pages (roff).
set -euo pipefail
program=$1
shift
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"
source "$here/help_options.sh"
need_tool man man-db

options=$(help_options "$program")
# Every --help lists itself; without it, the help was not read as it is written.
grep -qx -- --help <<<"$options" || { echo "FAIL: no --help among what --help lists: $options" >&2; exit 1; }
echo "--help lists: $(echo $options)"

for page in "$@"; do
  # An entry's heading: a line at the indent of the body text that begins with "-", followed
  # by the entry's own text, indented further.
  headings=$(LC_ALL=C.UTF-8 MANWIDTH=250 man -l "$page" 2>/dev/null \
             | awk '/^       -[^ ]/ { heading = $0; next } heading != "" && /^           [^ ]/ { print heading } { heading = "" }')
  documented=$(grep -oE '(^|[ ,])--?[[:alnum:]][-[:alnum:]]*' <<<"$headings" | sed -e 's/^[ ,]//' | LC_ALL=C sort -u)
  missing=$(LC_ALL=C comm -23 <(echo "$options") <(echo "$documented"))
  [ -z "$missing" ] || fail "$page documents no entry for: $(echo $missing)"
done

[ "$failures" -eq 0 ] || exit 1
echo "every option of --help heads an entry of: $*"
