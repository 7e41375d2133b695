#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The shell completion of tarvolen-filter, bash's run through bash-completion and zsh's through
# compinit in an interactive zsh: each offers every option --help lists, files where a file is
# wanted, the common suffixes after --kind, and nothing where a value of the user's own goes.
# Arguments: the program, the folder of the completion files.
set -euo pipefail
program=$1 dir=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"
source "$here/help_options.sh"
need_tool zsh zsh
bash_completion=/usr/share/bash-completion/bash_completion
[ -f "$bash_completion" ] || { echo "FAIL: $bash_completion is missing (Debian package: bash-completion)" >&2; exit 1; }

options=$(help_options "$program")
[ "$(wc -l <<<"$options")" -ge 10 ] || { echo "FAIL: --help lists only: $options" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
work=$tmp/work
mkdir -p "$work/lists"
touch "$work/daily.txt" "$work/zone.txt"

# What bash offers for the command line given as words, the last being the one completed; one
# per line, sorted. Runs in a fresh bash in the temporary folder.
offers() {
  (cd "$work" && bash --norc --noprofile -c '
    source "$1"
    source "$2"
    shift 2
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _tarvolen_filter tarvolen-filter "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"' \
    offers "$bash_completion" "$dir/tarvolen-filter.bash" "$@") | sed '/^$/d' | LC_ALL=C sort
}
expect_offers() {
  local want=$1 got
  shift
  got=$(offers "$@")
  [ "$got" = "$want" ] || fail "bash completes '$*' with '$(echo $got)', expected '$(echo $want)'"
}

got=$(offers tarvolen-filter -)
missing=$(LC_ALL=C comm -23 <(echo "$options") <(echo "$got"))
[ -z "$missing" ] || fail "bash does not offer: $(echo $missing)"
expect_offers "--shape" tarvolen-filter --sh
expect_offers "--no-digits
--no-hyphen
--no-progress" tarvolen-filter --no-
files="daily.txt
lists/
zone.txt"
files_plain="daily.txt
lists
zone.txt"
# Lists are files; so is the output, in both spellings of -o.
for words in "tarvolen-filter ''" "tarvolen-filter --kind .com ''" "tarvolen-filter -o ''" \
             "tarvolen-filter --output ''"; do
  eval "got=\$(offers $words)"
  [ "$got" = "$files" ] || [ "$got" = "$files_plain" ] || fail "bash completes '$words' with '$(echo $got)', not the files"
done
expect_offers "daily.txt" tarvolen-filter --output=d
expect_offers "daily.txt" tarvolen-filter -o d
expect_offers "daily.txt" tarvolen-filter --kind .cn d
# A value of the user's own is not a file name.
expect_offers "" tarvolen-filter --contains ""
expect_offers "" tarvolen-filter --regex d
expect_offers ".cn
.com
.com.cn" tarvolen-filter --kind .c

# zsh: the file parses and starts as compinit wants it, and an interactive zsh completes with it
# as bash does.
zsh_file=$dir/_tarvolen-filter
head -n 1 "$zsh_file" | grep -qx '#compdef tarvolen-filter' || fail "$zsh_file does not start with #compdef"
zsh -n "$zsh_file" || fail "zsh cannot parse $zsh_file"
zsh_lines=("tarvolen-filter -" "tarvolen-filter --sh" "tarvolen-filter --no-" "tarvolen-filter " \
           "tarvolen-filter --kind .com " "tarvolen-filter -o " "tarvolen-filter --output " \
           "tarvolen-filter --output=d" "tarvolen-filter -o d" "tarvolen-filter --contains " \
           "tarvolen-filter --regex d" "tarvolen-filter --kind .c")
zsh "$here/zsh_offers.zsh" "$dir" "$work" "$tmp/zsh-offers" "${zsh_lines[@]}" \
  || fail "zsh could not complete in a pseudo-terminal"
# What zsh offered for one of the lines, one per line, sorted.
zsh_offers() {
  awk -v heading="== $1" '$0 == heading { on = 1; next } /^== / { on = 0 } on && NF' "$tmp/zsh-offers" \
    | sed 's:/$::' | LC_ALL=C sort -u
}
expect_zsh() {
  local got
  got=$(zsh_offers "$1")
  [ "$got" = "$2" ] || fail "zsh completes '$1' with '$(echo $got)', expected '$(echo $2)'"
}
got=$(zsh_offers "tarvolen-filter -")
missing=$(LC_ALL=C comm -23 <(echo "$options") <(echo "$got"))
[ -z "$missing" ] || fail "zsh does not offer: $(echo $missing)"
expect_zsh "tarvolen-filter --sh" "--shape"
expect_zsh "tarvolen-filter --no-" "$(printf '%s\n' --no-digits --no-hyphen --no-progress)"
for line in "tarvolen-filter " "tarvolen-filter --kind .com " "tarvolen-filter -o " "tarvolen-filter --output "; do
  expect_zsh "$line" "$files_plain"
done
expect_zsh "tarvolen-filter --output=d" "daily.txt"
expect_zsh "tarvolen-filter -o d" "daily.txt"
expect_zsh "tarvolen-filter --contains " ""
expect_zsh "tarvolen-filter --regex d" ""
expect_zsh "tarvolen-filter --kind .c" "$(printf '%s\n' .cn .com .com.cn)"

[ "$failures" -eq 0 ] || exit 1
echo "bash and zsh complete the $(wc -l <<<"$options") options of --help, and files for lists and -o"
