# SPDX-License-Identifier: MIT
# The options a program's --help lists, one per line, sorted: every -x and --long-name that
# starts an option's entry, before the two spaces that lead to its description. Sourced.
help_options() {
  local help
  help=$("$1" --help) || { echo "FAIL: $1 --help failed" >&2; return 1; }
  sed -n -e 's/^[[:space:]]\{1,\}\(-[^[:space:]].*\)$/\1/p' <<<"$help" \
    | sed -e 's/[[:space:]]\{2,\}.*//' \
    | grep -oE '(^|[ ,])--?[[:alnum:]][-[:alnum:]]*' | sed -e 's/^[ ,]//' | LC_ALL=C sort -u
}
