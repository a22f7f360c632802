#!/usr/bin/env bash
# The bash completion of markov-batch: commands, each command's options, values of the options that have
# few, and file names.
set -uo pipefail
source "$1"
dir="$(mktemp -d)"
trap 'rm -rf -- "$dir"' EXIT
touch "$dir/prices.csv" "$dir/plan.txt"
failed=0
# complete_as EXPECTED WORD... : the candidates for the last word typed.
complete_as() {
  local expected="$1"
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _markov_batch
  local got
  got=""
  if [ ${#COMPREPLY[@]} -gt 0 ]; then got="$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')"; fi
  if [ "$got" != "$expected" ]; then
    echo "markov-batch ${*:2}: expected '$expected', got '$got'"
    failed=1
  fi
}
complete_as "describe " markov-batch de
complete_as "changes convert " markov-batch c
complete_as "--paths " markov-batch simulate --pa
complete_as "--header --help " markov-batch changes --he
complete_as "auto no yes " markov-batch changes --header ""
complete_as "--jobs --json " markov-batch describe --j
complete_as "--jobs " markov-batch estimate --jo
# Values that are numbers are the user's to type.
complete_as "" markov-batch simulate --steps ""
complete_as "$dir/plan.txt $dir/prices.csv " markov-batch changes --column Close "$dir/p"
# --output names a file, in every command.
complete_as "$dir/plan.txt $dir/prices.csv " markov-batch simulate --output "$dir/p"
complete_as "$dir/plan.txt " markov-batch convert --output "$dir/pl"
for command in convert changes estimate describe simulate; do
  complete_as "--output " markov-batch "$command" --ou
done
exit $failed
