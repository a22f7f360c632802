#!/usr/bin/env bash
# Benchmarks the fan and the backtest, in Release: simulate --paths 100 --steps 100000 and --paths 10000
# --steps 2000 (the table estimated from the DAX fixture) on one core, on two and on every core the
# process may use, and backtest --horizon 250 --paths 1000 --origins 1000 --summary of the DAX fixture on
# two cores. The cores are the first one and two of CPUS (by default the process's own CPU set; name the
# least loaded, e.g. CPUS=6,7,0-5). Each command runs once per round, in turn, for REPS rounds (5 by
# default), so that the load of a shared machine falls on all alike; with BASE=path/to/markov-batch an
# older build runs beside each and the outputs are compared. Prints the median wall and CPU (user + system)
# seconds of each and the fan's speed-up over one core, with the load before and after.
#   CPUS=6,7,0-5 REPS=5 BASE=/tmp/old/build/batch/markov-batch bench/run_fan_bench.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/fanbench}"
reps="${REPS:-5}"
base="${BASE:-}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMARKOV_BUILD_UI=OFF >/dev/null
cmake --build "$build" --parallel 2 --target markov-batch >/dev/null
batch="$build/batch/markov-batch"
series="$root/tests/batch/fixtures/EuStockMarkets_DAX_diff.txt"

work="$(mktemp -d "${TMPDIR:-/tmp}/markov-fan-bench.XXXXXX")"
trap 'rm -rf -- "$work"' EXIT
"$batch" estimate "$series" >"$work/table.txt"

# The process's CPUs as a list, from CPUS or its own set.
cpu_list="${CPUS:-$(taskset -cp $$ | sed 's/.*: //')}"
expand() {
    local part from to
    for part in ${1//,/ }; do
        from=${part%-*} to=${part#*-}
        seq "$from" "$to"
    done
}
mapfile -t cpus < <(expand "$cpu_list")
one="${cpus[0]}"
two="${cpus[0]},${cpus[1]}"
all="$(IFS=,; echo "${cpus[*]}")"

names=("fan 100 x 100000" "fan 10000 x 2000" "backtest")
# Sets `cmd` to the command of row $1 for the program $2.
set_command() {
    case "$1" in
        0) cmd=("$2" simulate --paths 100 --steps 100000 --seed 1 "$work/table.txt") ;;
        1) cmd=("$2" simulate --paths 10000 --steps 2000 --seed 1 "$work/table.txt") ;;
        2) cmd=("$2" backtest --horizon 250 --paths 1000 --origins 1000 --seed 1 --summary "$series") ;;
    esac
}

# Runs `cmd` once on the CPUs $2; appends "wall cpu" to the file named by $1 and keeps the output in $3.
run_once() {
    local out="$1" on="$2" text="$3"
    /usr/bin/time -f "%e %U %S" -o "$work/time" taskset -c "$on" "${cmd[@]}" >"$text" 2>/dev/null ||
        { echo "failed: ${cmd[*]}" >&2; return 1; }
    awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$work/time" >>"$out"
}

# "median_wall median_cpu" of the runs in the file named by $1.
summary() {
    awk '{ print $1 }' "$1" | sort -g | awk '{ t[NR] = $1 } END { printf "%s ", t[int((NR + 1) / 2)] }'
    awk '{ print $2 }' "$1" | sort -g | awk '{ t[NR] = $1 } END { printf "%s\n", t[int((NR + 1) / 2)] }'
}

echo "load before: $(uptime)"
programs=("$batch")
[[ -n "$base" ]] && programs+=("$base")
for ((round = 0; round < reps; ++round)); do
    for row in 0 1 2; do
        for p in "${!programs[@]}"; do
            set_command "$row" "${programs[$p]}"
            if ((row == 2)); then
                run_once "$work/$row-$p-two" "$two" "$work/out-$row-$p"
            else
                for on in one two all; do
                    run_once "$work/$row-$p-$on" "${!on}" "$work/out-$row-$p"
                done
            fi
        done
        if [[ -n "$base" ]] && ! cmp -s "$work/out-$row-0" "$work/out-$row-1"; then
            echo "outputs differ: ${names[$row]}" >&2
            exit 1
        fi
    done
done
echo "load after: $(uptime)"

echo "| command (median of $reps) | program | cores | wall (s) | CPU (s) | speed-up over one core |"
echo "|---|---|---|---|---|---|"
for row in 0 1 2; do
    for p in "${!programs[@]}"; do
        label=$([[ $p == 0 ]] && echo new || echo base)
        if ((row == 2)); then
            read -r wall cpu < <(summary "$work/$row-$p-two")
            echo "| ${names[$row]} | $label | $two | $wall | $cpu | - |"
            continue
        fi
        read -r wall1 _ < <(summary "$work/$row-$p-one")
        for on in one two all; do
            read -r wall cpu < <(summary "$work/$row-$p-$on")
            speedup=$(awk -v a="$wall1" -v b="$wall" 'BEGIN { printf "%.2f", a / b }')
            echo "| ${names[$row]} | $label | ${!on} | $wall | $cpu | $speedup |"
        done
    done
done
