#!/usr/bin/env bash
# Line coverage of the fuzz corpora: builds the libFuzzer targets with clang's source-based coverage, runs
# each over its seed corpus and then fuzzes it for a few seconds (COVERAGE_FUZZ_SECONDS, default 5),
# merges the profiles and prints the line coverage of every source file of model/ and batch/. The build
# goes to COVERAGE_BUILD (default build/coverage), built with COVERAGE_JOBS jobs (default all processors);
# new inputs go to a scratch folder, not the repo.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${COVERAGE_FUZZ_SECONDS:-5}"
build="${COVERAGE_BUILD:-$root/build/coverage}"
profdata=llvm-profdata-14
cov=llvm-cov-14
targets=(number_text printer load_convert counts_text table_text bounds line_reader changes describe fan
  series_analysis command_line commands model count_parts output exact_sum
  tuple_counts bounds_from_data choose)

flags="-fprofile-instr-generate -fcoverage-mapping"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARKOV_FUZZ=ON \
  -DMARKOV_WERROR=ON -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" >/dev/null
cmake --build "$build" --parallel "${COVERAGE_JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}" >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
objects=()
for target in "${targets[@]}"; do
  mkdir -p "$work/$target"
  cp "$root/fuzz/corpus/$target/"* "$work/$target/"
  echo "covering $target: its corpus, then ${seconds}s of fuzzing"
  # A finding is fuzz.sh's to report; here it only ends this target's run early.
  (cd "$work" && LLVM_PROFILE_FILE="$work/$target-%p.profraw" "$build/fuzz/fuzz_$target" \
    -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=4096 "$work/$target" \
    2>"$work/$target.log") || echo "fuzz_$target stopped on a finding; run scripts/fuzz.sh for it"
  objects+=(-object "$build/fuzz/fuzz_$target")
done

# The merged profile stays in the build for `llvm-cov-14 show` of the lines that no input reached.
"$profdata" merge -sparse "$work"/*.profraw -o "$build/fuzz.profdata"
# Line coverage per file of model/ and batch/ (the instrumented libraries and batch/cli.cpp), then in all.
"$cov" report "${objects[@]}" -instr-profile="$build/fuzz.profdata" \
  -ignore-filename-regex='^/usr/|/fuzz/|/build/' |
  awk -v root="$root/" '
    /^Filename/ || /^-+$/ { next }
    NF >= 10 {
      file = $1; sub(root, "", file)
      if ($1 == "TOTAL") file = "all of model/ and batch/"
      else if (file !~ /^(model|batch)\//) next
      printf "%-36s %7s lines %7s missed %8s\n", file, $8, $9, $10
    }'
echo "lines not reached: $cov show ${objects[*]} -instr-profile=$build/fuzz.profdata FILE"
