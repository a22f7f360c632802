#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time (FUZZ_SECONDS, default 14, so
# that all of them take about four minutes) from the seed corpus in fuzz/corpus; fails on any finding.
# The build goes to FUZZ_BUILD (default build/fuzz) with FUZZ_JOBS jobs (default all processors). New
# inputs go to a scratch folder, not the repo.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${FUZZ_SECONDS:-14}"
build="${FUZZ_BUILD:-$root/build/fuzz}"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARKOV_FUZZ=ON \
  -DMARKOV_WERROR=ON >/dev/null
cmake --build "$build" --parallel "${FUZZ_JOBS:-$(nproc)}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for target in number_text decimal_classifier printer load_convert counts_text table_text bounds line_reader \
  csv_rows changes describe fan series_analysis command_line commands model count_parts output exact_sum \
  tuple_counts \
  bounds_from_data choose; do
  mkdir -p "$work/$target"
  cp "$root/fuzz/corpus/$target/"* "$work/$target/"
  echo "fuzzing $target for ${seconds}s"
  (cd "$work" && "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -rss_limit_mb=4096 -print_final_stats=1 "$work/$target" 2>"$work/$target.log") || {
    tail -n 60 "$work/$target.log"
    echo "fuzz_$target found a fault; the input is in the log above"
    exit 1
  }
  grep -E "stat::number_of_executed_units|Done" "$work/$target.log" | tail -n 2
done
