#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The shell completion of tarvolen-filter: bash's, run through bash-completion as an interactive
# shell would, offers every option --help lists and files where a file is wanted; zsh's
# is valid zsh and names every option --help lists.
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
mkdir "$tmp/lists"
touch "$tmp/daily.txt" "$tmp/zone.txt"

# What bash offers for the command line given as words, the last being the one completed; one
# per line, sorted. Runs in a fresh bash in the temporary folder.
offers() {
  (cd "$tmp" && bash --norc --noprofile -c '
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

# zsh: the file parses, and its option specifications name exactly what --help lists. The
# descriptions in brackets and the exclusion lists in parentheses are no specifications.
zsh_file=$dir/_tarvolen-filter
head -n 1 "$zsh_file" | grep -qx '#compdef tarvolen-filter' || fail "$zsh_file does not start with #compdef"
zsh -n "$zsh_file" || fail "zsh cannot parse $zsh_file"
named=$(sed -n "/^  '/p" "$zsh_file" | sed -e 's/\[[^]]*\]//g' -e "s/'([^)]*)'//g" \
        | grep -oE "(^|[ {,'*])--?[[:alnum:]][-[:alnum:]]*" | sed -e "s/^[ {,'*]//" | LC_ALL=C sort -u)
missing=$(LC_ALL=C comm -23 <(echo "$options") <(echo "$named"))
[ -z "$missing" ] || fail "the zsh completion names no specification for: $(echo $missing)"

[ "$failures" -eq 0 ] || exit 1
echo "bash and zsh complete the $(wc -l <<<"$options") options of --help, and files for lists and -o"
