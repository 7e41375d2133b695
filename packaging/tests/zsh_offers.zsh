#!/usr/bin/env zsh
# SPDX-License-Identifier: MIT
# What zsh's completion offers for command lines, as an interactive zsh with compinit computes
# it: each line given is typed into a zsh on a pseudo-terminal and followed by Tab, and every
# candidate handed to compadd is written to OUTPUT under a heading "== LINE".
# Arguments: the folder of the completion file, the folder to complete in, OUTPUT, the lines.
emulate -L zsh
zmodload zsh/zpty zsh/datetime || exit 1
local dir=$1 work=$2 output=$3 line done=0
shift 3
: >$output

# Waits until OUTPUT holds the given number of "== done" lines.
await() {
  local start=$EPOCHREALTIME
  until (( $(grep -cx '== done' $output) >= $1 )); do
    (( EPOCHREALTIME - start > 20 )) && return 1
    sleep 0.05
  done
}

zpty session 'zsh -f -i' || exit 1
zpty -w session "PROMPT=; RPROMPT=; unsetopt autolist listambiguous beep; cd ${(q)work}"
zpty -w session "fpath=(${(q)dir} \$fpath); autoload -Uz compinit; compinit -u -D"
# Every completion call writes its candidates; Tab completes, then says it is done, so that the
# next line is typed only then (typed ahead, it would cut the completion short).
zpty -w session "compadd() { local -a hits; builtin compadd -O hits \"\$@\"; print -rl -- \$hits >>${(q)output}; builtin compadd \"\$@\" }"
zpty -w session "complete-then-say() { zle complete-word; print -r -- '== done' >>${(q)output} }; zle -N complete-then-say; bindkey '^I' complete-then-say"
zpty -w session "print -r -- '== done' >>${(q)output}"
await $((++done)) || { print -u2 "zsh did not start"; zpty -d session; exit 1 }
for line in "$@"; do
  print -r -- "== $line" >>$output
  zpty -n -w session "$line"$'\t'
  await $((++done)) || { print -u2 "zsh did not complete: $line"; zpty -d session; exit 1 }
  # C-u empties the line for the next one.
  zpty -n -w session $'\C-u'
done
zpty -d session
