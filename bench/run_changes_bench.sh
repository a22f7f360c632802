#!/usr/bin/env bash
# Benchmarks markov-batch changes in Release over a generated price export of ROWS rows (10^7 by default,
# about 720 MB: date, open, high, low, close, volume; 2 to 6 decimals; some quoted fields; CR LF), written
# to a temporary folder and removed afterwards. Against the references of the same run: a memchr count of
# the file's newlines, libcsv's own parse of it with callbacks that do nothing, and awk printing the same
# column's differences. The commands take turns, REPS rounds (5 by default), page cache warm after a first
# read; prints the medians of wall and of CPU time (user and system) as a table, the ratios of the wall
# times; on a shared machine the CPU times' ratios are the steadier.
#   ROWS=10000000 REPS=5 bench/run_changes_bench.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/changesbench}"
rows="${ROWS:-10000000}"
reps="${REPS:-5}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMARKOV_BUILD_UI=OFF -DMARKOV_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --parallel 2 --target markov-batch bench_changes >/dev/null
batch="$build/batch/markov-batch"
helper="$build/bench/bench_changes"

work="$(mktemp -d "${TMPDIR:-/tmp}/markov-changes-bench.XXXXXX")"
trap 'rm -rf -- "$work"' EXIT
prices="$work/prices.csv"
"$helper" generate "$rows" "$prices"
echo "prices: $rows rows, $(( $(stat -c %s -- "$prices") / 1000000 )) MB" >&2

# awk printing the same column's differences: through doubles and "%.6g", so only its count of lines is
# compared.
awk_program='NR > 2 { print $5 - p } { p = $5 }'

# A check outside the timings that each command reads the whole file.
[[ "$("$helper" newlines "$prices")" == $((rows + 1)) ]] || { echo "newline count differs" >&2; exit 1; }
[[ "$("$batch" changes --column Close "$prices" | wc -l)" == $((rows - 1)) ]] || { echo "changes differ" >&2; exit 1; }
[[ "$(awk -F, "$awk_program" "$prices" | wc -l)" == $((rows - 1)) ]] || { echo "awk differs" >&2; exit 1; }

names=(newlines libcsv changes reverse log awk)
# Sets `command` to the command line of a name.
command_of() {
    case "$1" in
        newlines) command=("$helper" newlines "$prices") ;;
        libcsv) command=("$helper" libcsv "$prices") ;;
        changes) command=("$batch" changes --column Close "$prices") ;;
        reverse) command=("$batch" changes --column Close --reverse "$prices") ;;
        log) command=("$batch" changes --column Close --log "$prices") ;;
        awk) command=(awk -F, "$awk_program" "$prices") ;;
    esac
}
declare -A times cpus rss
for name in "${names[@]}"; do
    times[$name]=""
    cpus[$name]=""
    rss[$name]=0
done
# Rounds in which every command runs once, so that a change in the machine's load falls on all of them.
for ((r = 0; r < reps; r++)); do
    for name in "${names[@]}"; do
        command_of "$name"
        start=$(date +%s%N)
        /usr/bin/time -f "%e %U %S %M" -o "$work/time" "${command[@]}" >/dev/null 2>"$work/err" ||
            { cat "$work/err" >&2; exit 1; }
        end=$(date +%s%N)
        times[$name]+="$(( (end - start) / 1000000 )) "
        read -r _ user system m < <(tail -n 1 "$work/time")
        cpus[$name]+="$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%d", (u + s) * 1000 }') "
        if ((m > rss[$name])); then rss[$name]=$m; fi
    done
done
median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{ a[NR] = $1 } END { printf "%.3f", a[int((NR + 1) / 2)] / 1000 }'; }
declare -A s c
for name in "${names[@]}"; do
    s[$name]=$(median "${times[$name]}")
    c[$name]=$(median "${cpus[$name]}")
done
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
per_row() { awk -v t="$1" -v n="$rows" 'BEGIN { printf "%.0f", t * 1e9 / n }'; }
references=$(awk -v a="${s[newlines]}" -v b="${s[libcsv]}" 'BEGIN { printf "%.3f", a + b }')
cpu_references=$(awk -v a="${c[newlines]}" -v b="${c[libcsv]}" 'BEGIN { printf "%.3f", a + b }')
mb() { awk -v k="${rss[$1]}" 'BEGIN { printf "%.1f", k / 1024 }'; }
awk_name="$(awk -W version 2>/dev/null | head -n 1 || true)"
echo
echo "| $rows rows, median of $reps | time (s) | CPU (s) | ns per row | peak RSS (MB) | vs references | awk / it |"
echo "|---|---|---|---|---|---|---|"
echo "| memchr newline count | ${s[newlines]} | ${c[newlines]} | $(per_row "${s[newlines]}") | $(mb newlines) | | |"
echo "| libcsv, empty callbacks | ${s[libcsv]} | ${c[libcsv]} | $(per_row "${s[libcsv]}") | $(mb libcsv) | | $(ratio "${s[awk]}" "${s[libcsv]}") |"
echo "| references: the two together | $references | $cpu_references | $(per_row "$references") | | 1.00 | |"
for name in changes reverse log; do
    case "$name" in
        changes) label="changes --column Close"; targets=(" (target <= 2)" " (target >= 3)") ;;
        reverse) label="changes --column Close --reverse"; targets=("" "") ;;
        log) label="changes --column Close --log"; targets=("" "") ;;
    esac
    echo "| $label | ${s[$name]} | ${c[$name]} | $(per_row "${s[$name]}") | $(mb "$name") | $(ratio "${s[$name]}" "$references")${targets[0]} | $(ratio "${s[awk]}" "${s[$name]}")${targets[1]} |"
done
echo "| awk -F, 'NR > 2 { print \$5 - p } { p = \$5 }' (${awk_name:-awk}) | ${s[awk]} | ${c[awk]} | $(per_row "${s[awk]}") | $(mb awk) | $(ratio "${s[awk]}" "$references") | 1.00 |"
echo
echo "CPU time: changes $(ratio "${c[changes]}" "$cpu_references") of the references, awk / changes $(ratio "${c[awk]}" "${c[changes]}")"
