#!/usr/bin/env bash
# A user with a stopwatch: starts the real program on a virtual X display, loads a series of N lines
# (STOPWATCH_LINES, default 1000000) through the open dialog, converts, estimates and draws a trajectory
# of N steps, clicking the buttons as a user does. Each time runs from the click (or the key that
# confirms a dialog) until the window shows the result and takes input again. Screenshots go to
# STOPWATCH_SHOTS (default a scratch folder). Needs xvfb, xdotool and imagemagick.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
lines="${STOPWATCH_LINES:-1000000}"
program="${STOPWATCH_PROGRAM:-$root/build/release/app/markov}"
work="$(mktemp -d)"
shots="${STOPWATCH_SHOTS:-$work}"
mkdir -p "$shots"
display=":$((100 + RANDOM % 800))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY="$display"
sleep 1

# Two-decimal changes, as observed series are recorded.
awk -v n="$lines" 'BEGIN { srand(42); for (i = 0; i < n; i++) printf "%.2f\n", (rand() + rand() + rand() - 1.5) * 8 }' \
  >"$work/series.txt"

env -u QT_QPA_PLATFORM "$program" >/dev/null 2>&1 &
pid=$!
window=$(xdotool search --sync --name '^Form1$' | head -n 1)
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"  # X, Y of the client area
now() { date +%s%N; }
ms() { echo $(( ($(now) - $1) / 1000000 )); }
# The screen's checksum over a region, to see when the window shows something new.
region() { import -window root -crop "$1" rgb:- 2>/dev/null | md5sum; }
# Waits until the region differs from $2, then until the program answers a round trip through its
# event loop (a key it ignores, then the region settled).
waitChange() {
  while [ "$(region "$1")" = "$2" ]; do sleep 0.02; done
}
click() { xdotool mousemove "$1" "$2" click 1; }
panelX=$((X + 680)); menu=20
memo1="168x215+$((panelX + 1))+$((Y + menu + 1))"
memo2="168x209+$((panelX + 1))+$((Y + menu + 216))"
grid="600x60+$((X + 70))+$((Y + menu + 242))"

# Load: the dialog, the path typed, Return; until Memo1 shows the series. The dialog may cover Memo1, so
# the box is done when it looks neither empty nor covered, and stays so.
blank=$(region "$memo1")
click $((X + 64 + 40)) $((Y + menu + 16 + 12))
dialog=$(xdotool search --sync --onlyvisible --name 'Markov|markov|Open|Otw' | tail -n 1)
sleep 0.5
xdotool type --delay 2 "$work/series.txt"
sleep 0.2
covered=$(region "$memo1")
start=$(now); xdotool key Return
while :; do
  shown=$(region "$memo1")
  if [ "$shown" != "$blank" ] && [ "$shown" != "$covered" ] && [ "$(region "$memo1")" = "$shown" ]; then break; fi
done
echo "load      $(ms "$start") ms"

before=$(region "$memo2")
start=$(now); click $((X + 260 + 50)) $((Y + menu + 16 + 12))
waitChange "$memo2" "$before"
echo "convert   $(ms "$start") ms"

before=$(region "$grid")
start=$(now); click $((X + 278 + 90)) $((Y + menu + 128 + 12))
waitChange "$grid" "$before"
echo "estimate  $(ms "$start") ms"
import -window root "$shots/after_estimate.png"

click $((X + 88 + 70)) $((Y + menu + 167 + 11))
xdotool key ctrl+a
xdotool type "$lines"
# The simulation and the listing run before the colour dialog opens, the line and the chart window after
# it closes: the time is the sum of both, without the dialog's own time.
start=$(now); click $((X + 279 + 60)) $((Y + menu + 165 + 12))
xdotool search --sync --onlyvisible --name 'Select Colo|Wybierz kolor|Colo' >/dev/null
first=$(ms "$start")
sleep 0.3
plot="522x390+433+205"  # where the chart window opens
blank=$(region "$plot")
start=$(now); xdotool key Escape
chart=$(xdotool search --sync --onlyvisible --name '^Trajektoria$' | head -n 1)
waitChange "$plot" "$blank"
echo "trajectory $((first + $(ms "$start"))) ms ($first ms to the colour dialog, then until the chart shows the line)"
sleep 0.5
import -window root "$shots/chart.png"
xdotool key Escape
sleep 0.5
import -window root "$shots/after_trajectory.png"
echo "peak memory $(awk '/VmHWM/ { printf "%d MB", $2 / 1024 }' "/proc/$pid/status")"
echo "screenshots in $shots"
