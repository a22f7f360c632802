#!/usr/bin/env bash
# Benchmarks the reading of a series by estimate and describe against the floor of any reading, in
# Release: over a generated file of LINES lines (10^8 by default, about 600 MB) and a heavy-tailed series
# of as many lines (about 940 MB), both written to a temporary folder and removed afterwards, a newline
# count by memchr, estimate --jobs 1 and describe --jobs 1. The commands run in turn, once each per round,
# for REPS rounds (5 by default), so that the load of a shared machine falls on all of them alike. Prints
# the median wall time, the median CPU time (user + system) and each one's ratio to the memchr count's,
# for each file. BASE_BATCH names another markov-batch to time beside this one (an older build, say),
# after a check that its outputs are the same bytes.
#   LINES=30000000 REPS=5 bench/run_estimate_bench.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/estimatebench}"
lines="${LINES:-100000000}"
reps="${REPS:-5}"
base="${BASE_BATCH:-}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMARKOV_BUILD_UI=OFF -DMARKOV_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --parallel 2 --target markov-batch bench_batch >/dev/null
batch="$build/batch/markov-batch"
helper="$build/bench/bench_batch"

work="$(mktemp -d "${TMPDIR:-/tmp}/markov-estimate-bench.XXXXXX")"
trap 'rm -rf -- "$work"' EXIT
series="$work/series.txt"
"$helper" generate "$lines" "$series"
echo "series: $lines lines, $(( $(stat -c %s -- "$series") / 1000000 )) MB" >&2
heavy="$work/heavy.txt"
"$helper" generate-heavy "$lines" "$heavy"
echo "heavy-tailed series: $lines lines, $(( $(stat -c %s -- "$heavy") / 1000000 )) MB" >&2

names=("memchr newline count" "estimate --jobs 1" "describe --jobs 1")
if [[ -n "$base" ]]; then
    names+=("base: estimate --jobs 1" "base: describe --jobs 1")
    for file in "$series" "$heavy"; do
        for command in estimate describe; do
            "$batch" "$command" --jobs 1 "$file" >"$work/new.txt"
            "$base" "$command" --jobs 1 "$file" | cmp -s - "$work/new.txt" ||
                { echo "$command differs from the base's on $file" >&2; exit 1; }
        done
    done
fi
# Sets `cmd` to the command of row $1 over the file $2.
set_command() {
    case "$1" in
        0) cmd=("$helper" memchr-count "$2") ;;
        1) cmd=("$batch" estimate --jobs 1 "$2") ;;
        2) cmd=("$batch" describe --jobs 1 "$2") ;;
        3) cmd=("$base" estimate --jobs 1 "$2") ;;
        4) cmd=("$base" describe --jobs 1 "$2") ;;
    esac
}

# Runs one command once; appends "wall_seconds cpu_seconds" to the file named by $1.
run_once() {
    local out="$1" start end
    shift
    start=$(date +%s%N)
    /usr/bin/time -f "%U %S" -o "$work/time" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; return 1; }
    end=$(date +%s%N)
    echo "$(awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }') $(tail -n 1 "$work/time" |
        awk '{ printf "%.2f", $1 + $2 }')" >>"$out"
}

# The median of column $2 of the file named by $1.
median() { awk -v c="$2" '{ print $c }' "$1" | sort -g | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

for file in series heavy; do
    path="${!file}"
    # One untimed round first, so that both files are in the page cache as the timed rounds find them.
    for k in "${!names[@]}"; do
        set_command "$k" "$path"
        "${cmd[@]}" >/dev/null
    done
    for ((r = 0; r < reps; r++)); do
        for k in "${!names[@]}"; do
            set_command "$k" "$path"
            run_once "$work/$file.$k" "${cmd[@]}"
        done
    done
done

echo
echo "load: $(uptime)"
echo "| command ($lines lines, median of $reps, interleaved) | series wall (s) | CPU (s) | vs memchr (wall, CPU) | heavy-tailed wall (s) | CPU (s) | vs memchr (wall, CPU) | target |"
echo "|---|---|---|---|---|---|---|---|"
for file in series heavy; do
    eval "${file}_floor_wall=$(median "$work/$file.0" 1) ${file}_floor_cpu=$(median "$work/$file.0" 2)"
done
for k in "${!names[@]}"; do
    row="| ${names[$k]} |"
    for file in series heavy; do
        wall=$(median "$work/$file.$k" 1)
        cpu=$(median "$work/$file.$k" 2)
        floor_wall="${file}_floor_wall"
        floor_cpu="${file}_floor_cpu"
        row+=" $wall | $cpu | $(ratio "$wall" "${!floor_wall}"), $(ratio "$cpu" "${!floor_cpu}") |"
    done
    target=""
    case "$k" in
        1 | 2) target="<= 1.50" ;;
    esac
    echo "$row $target |"
done
