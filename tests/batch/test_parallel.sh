#!/usr/bin/env bash
# Counts merge, so an existing runner can estimate a series split into parts: GNU parallel counts the parts
# of a split file, two at a time, and one merge of their counts gives exactly one run's table, counts and
# description.
set -euo pipefail
program="$1"
series="$2"
work="$(mktemp -d)"
trap 'rm -rf -- "$work"' EXIT
for _ in $(seq 50); do cat "$series"; done >"$work/series.txt"
(cd "$work" && split -l 1777 series.txt part.)
parallel --will-cite -j 2 "$program estimate --counts {} > {}.counts" ::: "$work"/part.??
"$program" estimate --from-counts "$work"/part.??.counts >"$work/merged.txt"
"$program" estimate "$work/series.txt" >"$work/one.txt"
cmp "$work/merged.txt" "$work/one.txt" || { echo "the merged table differs from one run's"; exit 1; }
"$program" estimate --counts --from-counts "$work"/part.??.counts >"$work/merged.counts"
"$program" estimate --counts "$work/series.txt" | cmp - "$work/merged.counts" || { echo "the counts differ"; exit 1; }
"$program" describe --from-counts "$work"/part.??.counts | cmp - <("$program" describe "$work/series.txt") ||
  { echo "the description differs"; exit 1; }
echo "$(ls "$work"/part.?? | wc -l) parts counted by GNU parallel merge into one run's results"
