#!/usr/bin/env bash
# Benchmarks markov-batch in Release: estimate over a generated file of LINES lines (10^8 by default,
# about 600 MB, written to a temporary folder and removed afterwards) and over a heavy-tailed series of as
# many lines (about 940 MB), one job and two, against a hand-written parse + classify + count loop and wc -l
# on the same file, describe against estimate, simulate --steps SIM_STEPS
# against the model's WyznaczTrajektorie per step, and a fan of FAN_PATHS paths (simulate --paths) of the
# same steps in all against simulate, on one core and on every core. Prints the medians of REPS runs (3
# by default) as tables.
#   LINES=10000000 REPS=5 bench/run_batch_bench.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/batchbench}"
lines="${LINES:-100000000}"
reps="${REPS:-3}"
sim_steps="${SIM_STEPS:-100000000}"
fan_paths="${FAN_PATHS:-1000}"
model_steps="${MODEL_STEPS:-10000000}"  # the model keeps every point and its text: 10^7 steps take ~0.4 GB

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMARKOV_BUILD_UI=OFF -DMARKOV_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --parallel 2 --target markov-batch bench_batch >/dev/null
batch="$build/batch/markov-batch"
helper="$build/bench/bench_batch"

work="$(mktemp -d "${TMPDIR:-/tmp}/markov-batch-bench.XXXXXX")"
trap 'rm -rf -- "$work"' EXIT
series="$work/series.txt"
"$helper" generate "$lines" "$series"
echo "series: $lines lines, $(( $(stat -c %s -- "$series") / 1000000 )) MB" >&2
# Changes as prices make them: heavy tails and volatility clusters, up to six decimals.
heavy="$work/heavy.txt"
"$helper" generate-heavy "$lines" "$heavy"
echo "heavy-tailed series: $lines lines, $(( $(stat -c %s -- "$heavy") / 1000000 )) MB" >&2

# Runs a command REPS times; prints "median_seconds peak_rss_mb" (the median run's wall time, the
# largest resident size of all runs).
measure() {
    local times=() rss=0 start end m
    for ((r = 0; r < reps; r++)); do
        start=$(date +%s%N)
        /usr/bin/time -f "%M" -o "$work/time" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; return 1; }
        end=$(date +%s%N)
        m=$(tail -n 1 "$work/time")
        times+=("$(awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }')")
        if (( m > rss )); then rss=$m; fi
    done
    printf '%s\n' "${times[@]}" | sort -g |
        awk -v rss="$rss" '{ a[NR] = $1 } END { printf "%s %.1f\n", a[int((NR + 1) / 2)], rss / 1024 }'
}

# A check that each estimating run works on the same bytes and agrees, outside the timings.
"$batch" estimate "$series" >"$work/table.txt"
"$batch" estimate --jobs 2 "$series" | cmp -s - "$work/table.txt" || { echo "--jobs 2 differs" >&2; exit 1; }

read -r wc_s wc_mb < <(measure wc -l "$series")
read -r hand_s hand_mb < <(measure "$helper" handloop "$series")
read -r est_s est_mb < <(measure "$batch" estimate --jobs 1 "$series")
read -r est2_s est2_mb < <(measure "$batch" estimate --jobs 2 "$series")
read -r hhand_s hhand_mb < <(measure "$helper" handloop "$heavy")
read -r hest_s hest_mb < <(measure "$batch" estimate --jobs 1 "$heavy")
read -r hest2_s hest2_mb < <(measure "$batch" estimate --jobs 2 "$heavy")
read -r desc_s desc_mb < <(measure "$batch" describe --jobs 1 "$series")
read -r sim_s sim_mb < <(measure "$batch" simulate --steps "$sim_steps" --seed 1 "$work/table.txt")
# A fan of the same number of steps in all: on one core, then on every core.
fan_steps=$((sim_steps / fan_paths))
read -r fan1_s fan1_mb < <(measure taskset -c 0 "$batch" simulate --paths "$fan_paths" --steps "$fan_steps" --seed 1 "$work/table.txt")
read -r fan_s fan_mb < <(measure "$batch" simulate --paths "$fan_paths" --steps "$fan_steps" --seed 1 "$work/table.txt")
read -r sim1_s sim1_mb < <(measure taskset -c 0 "$batch" simulate --steps "$sim_steps" --seed 1 "$work/table.txt")
model_ns="$("$helper" model-simulation "$model_steps" "$reps")"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
sim_ns="$(awk -v s="$sim_s" -v n="$sim_steps" 'BEGIN { printf "%.2f", s * 1e9 / n }')"
echo
echo "| stage ($lines lines, median of $reps) | time (s) | peak RSS (MB) | vs hand loop | vs wc -l | target |"
echo "|---|---|---|---|---|---|"
echo "| wc -l | $wc_s | $wc_mb | $(ratio "$wc_s" "$hand_s") | 1.00 | floor |"
echo "| hand-written parse + classify + count | $hand_s | $hand_mb | 1.00 | $(ratio "$hand_s" "$wc_s") | |"
echo "| markov-batch estimate --jobs 1 | $est_s | $est_mb | $(ratio "$est_s" "$hand_s") | $(ratio "$est_s" "$wc_s") | <= 0.6, < 64 MB |"
echo "| markov-batch estimate --jobs 2 | $est2_s | $est2_mb | $(ratio "$est2_s" "$hand_s") | $(ratio "$est2_s" "$wc_s") | speed-up $(ratio "$est_s" "$est2_s") (>= 1.8) |"
echo "| heavy-tailed: hand-written loop | $hhand_s | $hhand_mb | 1.00 | | |"
echo "| heavy-tailed: estimate --jobs 1 | $hest_s | $hest_mb | $(ratio "$hest_s" "$hhand_s") | | <= 0.6 |"
echo "| heavy-tailed: estimate --jobs 2 | $hest2_s | $hest2_mb | $(ratio "$hest2_s" "$hhand_s") | | speed-up $(ratio "$hest_s" "$hest2_s") (>= 1.8) |"
echo "| markov-batch describe | $desc_s | $desc_mb | $(ratio "$desc_s" "$hand_s") | $(ratio "$desc_s" "$wc_s") | <= 1.3 x estimate: $(ratio "$desc_s" "$est_s"), < 64 MB |"
echo
echo "| simulation | ns per step | peak RSS (MB) | vs model |"
echo "|---|---|---|---|"
echo "| model WyznaczTrajektorie ($model_steps steps, median of $reps) | $model_ns | | 1.00 |"
echo "| markov-batch simulate --steps $sim_steps (median of $reps) | $sim_ns | $sim_mb | $(ratio "$sim_ns" "$model_ns") |"
per_step() { awk -v s="$1" -v n="$sim_steps" 'BEGIN { printf "%.2f", s * 1e9 / n }'; }
echo
echo "| fan of $fan_paths paths x $fan_steps steps (median of $reps) | ns per step | peak RSS (MB) | vs simulate on one core |"
echo "|---|---|---|---|"
echo "| simulate --steps $sim_steps, one core | $(per_step "$sim1_s") | $sim1_mb | 1.00 |"
echo "| simulate --paths, one core | $(per_step "$fan1_s") | $fan1_mb | $(ratio "$fan1_s" "$sim1_s") (target <= 1.5) |"
echo "| simulate --paths, every core | $(per_step "$fan_s") | $fan_mb | $(ratio "$fan_s" "$sim1_s"), speed-up $(ratio "$fan1_s" "$fan_s") |"
