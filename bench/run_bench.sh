#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them at 10^5, 10^6 and 10^7 lines (BENCH_SIZES to change),
# then prints one table of stage times and the target ratios. MARKOV_BENCH_FILE=path uses that series.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
command -v python3 >/dev/null || { apt-get update && apt-get install -y --no-install-recommends python3; }
# map_wait, the start-up's measure, talks to the X server through Xlib.
dpkg -s libx11-dev >/dev/null 2>&1 || { apt-get update && apt-get install -y --no-install-recommends libx11-dev; }
build="$root/build/bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMARKOV_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target bench_model bench_window bench_chart markov map_wait
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
echo "results in $out while running"
sizes="${BENCH_SIZES:-100000 1000000 10000000}"
export QT_QPA_PLATFORM=offscreen

for n in $sizes; do
  # Each stage in a process of its own, so its peak resident set is its own.
  for b in BM_Conversion BM_HandWrittenParseClassify BM_Estimation BM_HandWrittenCount BM_Simulation \
    BM_HandWrittenWalk; do
    "$build/bench/bench_model" --benchmark_filter="^$b/$n(/|\$)" --benchmark_format=json >"$out/model_${b}_$n.json"
  done
  for b in BM_LoadByHand BM_Load BM_ConvertByHand BM_Convert BM_EstimateByHand BM_Estimate \
    BM_TrajectoryByHand BM_Trajectory BM_WholeFlow BM_InputWaitAfterCommands; do
    "$build/bench/bench_window" --benchmark_filter="^$b/$n(/|\$)" --benchmark_format=json \
      >"$out/window_${b}_$n.json" 2>/dev/null
  done
done
"$build/bench/bench_window" --benchmark_filter='^BM_StartUp$' --benchmark_format=json >"$out/window_startup.json" 2>/dev/null
"$build/bench/bench_chart" --benchmark_format=json >"$out/chart.json" 2>/dev/null || true

# Start-up of the real program to its mapped main window on a virtual display (map_wait: from the start to
# the server's notice of the map), median of ten.
startup_ms=""
if command -v Xvfb >/dev/null && [ -x "$build/bench/map_wait" ]; then
  display=":$((100 + RANDOM % 800))"
  Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  sleep 1
  times=()
  for _ in $(seq 10); do
    times+=("$(env -u QT_QPA_PLATFORM DISPLAY="$display" "$build/bench/map_wait" "$build/app/markov" 2>/dev/null)")
    sleep 0.2
  done
  kill "$xvfb"
  startup_ms=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { print (a[5] + a[6]) / 2 }')
fi

python3 "$root/bench/report.py" "$out" "$startup_ms"
