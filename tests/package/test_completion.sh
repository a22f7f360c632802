#!/usr/bin/env bash
# The bash completion of markov-batch: commands, each command's options, values of the options that have
# few, file names (spaces and quotes in them), and changes' --column from the header of the file on the
# line. test_completion.sh COMPLETION [MARKOV_BATCH]: the program that --column runs is by default the
# build's, as ctest runs this from the build folder.
set -uo pipefail
source "$1"
batch="${2:-$PWD/batch/markov-batch}"
if [ ! -x "$batch" ]; then
  echo "no markov-batch at $batch: pass it as the second argument"
  exit 1
fi
PATH="$(cd "$(dirname "$batch")" && pwd):$PATH"
dir="$(mktemp -d)"
trap 'rm -rf -- "$dir"' EXIT
touch "$dir/prices.csv" "$dir/plan.txt"
failed=0

# complete_at CWORD EXPECTED WORD...: the candidates for word CWORD of the line, sorted, each ended by
# "|" so that one holding a space is told from two. The function is called as bash calls it.
complete_at() {
  local cword="$1" expected="$2"
  shift 2
  COMP_WORDS=("$@")
  COMP_CWORD="$cword"
  COMPREPLY=()
  _markov_batch "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got=""
  if [ ${#COMPREPLY[@]} -gt 0 ]; then got="$(printf '%s|' "${COMPREPLY[@]}" | tr '|' '\n' | LC_ALL=C sort | tr '\n' '|')"; fi
  if [ "$got" != "$expected" ]; then
    echo "markov-batch ${*:2} (word $cword): expected '$expected', got '$got'"
    failed=1
  fi
}
# complete_as EXPECTED WORD...: the candidates for the last word typed.
complete_as() {
  local expected="$1"
  shift
  complete_at $(($# - 1)) "$expected" "$@"
}

complete_as "describe|" markov-batch de
complete_as "changes|compare|convert|" markov-batch c
complete_as "order|" markov-batch or
complete_as "--max-order|" markov-batch order --ma
complete_as "--sigma|" markov-batch bounds --si
complete_as "--help|--version|" markov-batch --
complete_as "--paths|" markov-batch simulate --pa
complete_as "--header|--help|" markov-batch changes --he
complete_as "auto|no|yes|" markov-batch changes --header ""
complete_as "no|" markov-batch changes --header = n
complete_as "--jobs|--json|" markov-batch describe --j
complete_as "--jobs|" markov-batch estimate --jo
complete_as "--reverse|" markov-batch changes --rev
complete_as "--list-columns|--log|" markov-batch changes --l
complete_as "--digits|" markov-batch describe --di
# Values that are numbers are the user's to type.
complete_as "" markov-batch simulate --steps ""
complete_as "" markov-batch describe --digits ""
complete_as "" markov-batch describe --n-step ""
complete_as "$dir/plan.txt|$dir/prices.csv|" markov-batch changes --column Close "$dir/p"
# --output names a file, in every command.
complete_as "$dir/plan.txt|$dir/prices.csv|" markov-batch simulate --output "$dir/p"
complete_as "$dir/plan.txt|" markov-batch convert --output "$dir/pl"
for command in convert changes estimate describe simulate bounds order compare; do
  complete_as "--output|" markov-batch "$command" --ou
done

# Each command completes exactly the options its --help lists.
for command in convert changes estimate describe simulate bounds order compare; do
  listed="$("$batch" "$command" --help | grep -oE '^  (-h,)?--[a-z-]+' | sed 's/.*--/--/' | LC_ALL=C sort | tr '\n' '|')"
  complete_as "$listed" markov-batch "$command" --
done

# A file name with spaces or quotes is one candidate, typed plainly, escaped or in an open quote.
spaced="$dir/my prices.csv"
printf 'Date,"Close price",Close,"Volume ""x""", , NA\n2024-01-02,1,2,3,4,5\n' > "$spaced"
touch "$dir/it's.csv" "$dir/a \"b\".csv"
complete_as "$spaced|" markov-batch changes "$dir/my"
complete_as "$spaced|" markov-batch changes "${dir}/my\\ pr"
complete_as "$spaced|" markov-batch changes "\"$dir/my pr"
complete_as "$spaced|" markov-batch changes "'$dir/my pr"
complete_as "$dir/it's.csv|" markov-batch estimate "$dir/it"
complete_as "$dir/a \"b\".csv|" markov-batch convert --output "$dir/a\\ \\\""
complete_as "$dir/it's.csv|" markov-batch describe --from-counts "$dir/plan.txt" "$dir/i"

# --column: the header's names of the file on the line, before or after it, as the file's name is
# typed; names with spaces or quotes whole, empty ones not.
complete_as "Close|Close price|" markov-batch changes "${dir}/my\\ prices.csv" --column Cl
complete_as "Close|Close price|Date|NA|Volume \"x\"|" markov-batch changes --log "\"$spaced\"" --column ""
complete_at 3 "Volume \"x\"|" markov-batch changes --column V -- "$spaced"
complete_at 4 "Close price|" markov-batch changes --column = "Close p" "$spaced"
complete_as "Close price|" markov-batch changes "$spaced" --column "\"Close p"
complete_as "Close price|" markov-batch changes "$spaced" --column "Close\\ p"
# ... read with the line's --delimiter, --header and --decimal-comma.
printf 'Date;Schluss kurs\r\n2024-01-02;1,5\r\n' > "$dir/semicolons.csv"
complete_as "Date;Schluss kurs|" markov-batch changes "$dir/semicolons.csv" --column ""
complete_as "Date|Schluss kurs|" markov-batch changes --delimiter "';'" "$dir/semicolons.csv" --column ""
complete_as "Date|Schluss kurs|" markov-batch changes --delimiter = "\\;" "$dir/semicolons.csv" --column ""
complete_as "" markov-batch changes --header no "$spaced" --column ""
printf '1,5;2\n' > "$dir/numbers.csv"
complete_as "1,5|2|" markov-batch changes --delimiter ";" "$dir/numbers.csv" --column ""
complete_as "" markov-batch changes --delimiter ";" --decimal-comma "$dir/numbers.csv" --column ""
# No regular file on the line, or another command: nothing, and a pipe is never opened.
mkfifo "$dir/pipe"
complete_as "" markov-batch changes --column ""
complete_as "" markov-batch changes "$dir/pipe" --column ""
complete_as "" markov-batch changes "$dir/missing.csv" --column ""
complete_as "" markov-batch changes - --column ""
exit $failed
