#!/usr/bin/env bash
# Benchmarks the commands that help choose bounds and an order against estimate, in Release: over a
# generated file of LINES lines (10^8 by default, about 600 MB) and a heavy-tailed series of as many lines
# (about 940 MB), both written to a temporary folder and removed afterwards, a newline count by memchr
# (the floor of any reading), estimate --jobs 1, bounds, bounds --sigma, order --jobs 1 --max-order 3 and
# compare --split 2. The commands run in turn, once each per round, for REPS rounds (5 by default), so
# that the load of a shared machine falls on all of them alike. Prints the median wall time, the largest
# resident size of all rounds and the ratio to estimate's median, for each file.
#   LINES=10000000 REPS=3 bench/run_choose_bench.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/choosebench}"
lines="${LINES:-100000000}"
reps="${REPS:-5}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMARKOV_BUILD_UI=OFF -DMARKOV_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --parallel 2 --target markov-batch bench_batch >/dev/null
batch="$build/batch/markov-batch"
helper="$build/bench/bench_batch"

work="$(mktemp -d "${TMPDIR:-/tmp}/markov-choose-bench.XXXXXX")"
trap 'rm -rf -- "$work"' EXIT
series="$work/series.txt"
"$helper" generate "$lines" "$series"
echo "series: $lines lines, $(( $(stat -c %s -- "$series") / 1000000 )) MB" >&2
heavy="$work/heavy.txt"
"$helper" generate-heavy "$lines" "$heavy"
echo "heavy-tailed series: $lines lines, $(( $(stat -c %s -- "$heavy") / 1000000 )) MB" >&2

names=("memchr newline count" "estimate --jobs 1" "bounds" "bounds --sigma" "order --jobs 1 --max-order 3"
       "compare --split 2")
# Sets `cmd` to the command of row $1 over the file $2.
set_command() {
    case "$1" in
        0) cmd=("$helper" memchr-count "$2") ;;
        1) cmd=("$batch" estimate --jobs 1 "$2") ;;
        2) cmd=("$batch" bounds "$2") ;;
        3) cmd=("$batch" bounds --sigma "$2") ;;
        4) cmd=("$batch" order --jobs 1 --max-order 3 "$2") ;;
        5) cmd=("$batch" compare --split 2 "$2") ;;
    esac
}

# Runs one command once; appends "seconds rss_kb" to the file named by $1.
run_once() {
    local out="$1" start end
    shift
    start=$(date +%s%N)
    /usr/bin/time -f "%M" -o "$work/time" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; return 1; }
    end=$(date +%s%N)
    echo "$(awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }') $(tail -n 1 "$work/time")" >>"$out"
}

# "median_seconds peak_rss_mb" of the runs in the file named by $1.
summary() {
    sort -g "$1" | awk '{ t[NR] = $1; if ($2 > rss) rss = $2 }
        END { printf "%s %.1f\n", t[int((NR + 1) / 2)], rss / 1024 }'
}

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
echo "| command ($lines lines, median of $reps, interleaved) | series (s) | peak RSS (MB) | vs estimate | heavy-tailed (s) | peak RSS (MB) | vs estimate | target |"
echo "|---|---|---|---|---|---|---|---|"
read -r est_s _ < <(summary "$work/series.1")
read -r hest_s _ < <(summary "$work/heavy.1")
for k in "${!names[@]}"; do
    read -r s mb < <(summary "$work/series.$k")
    read -r hs hmb < <(summary "$work/heavy.$k")
    target=""
    case "$k" in
        2 | 3) target="<= 2.00, <= 64 MB" ;;
    esac
    echo "| ${names[$k]} | $s | $mb | $(ratio "$s" "$est_s") | $hs | $hmb | $(ratio "$hs" "$hest_s") | $target |"
done
