#!/usr/bin/env bash
# CPU share of a bare Qt widget program that repaints one small widget every
# 20 ms under Xvfb: the floor under bench/main_window_polling.sh's figure,
# since the main window's animation timer runs at that period.
#
#   bash bench/repaint_floor.sh [--seconds N]    (default 60)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
seconds=60
[[ "${1:-}" == "--seconds" ]] && seconds="$2"

source "$here/common.sh"

cmake -S "$here/repaint_floor" -B "$work/build" -G Ninja >/dev/null
cmake --build "$work/build" >/dev/null

export DISPLAY=":$(free_display 90)"
Xvfb "$DISPLAY" -screen 0 1100x700x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

"$work/build/repaint_floor" >/dev/null 2>&1 &
app=$!
pids+=("$app")
sleep 2
ticks=$(getconf CLK_TCK)
cpu0=$(awk '{print $14 + $15}' "/proc/$app/stat")
t0=$(date +%s.%N)
sleep "$seconds"
cpu1=$(awk '{print $14 + $15}' "/proc/$app/stat")
t1=$(date +%s.%N)
awk -v c0="$cpu0" -v c1="$cpu1" -v hz="$ticks" -v a="$t0" -v b="$t1" \
  'BEGIN {printf "repaint floor: %.2f%% of one core over %.1f s\n", 100 * (c1 - c0) / hz / (b - a), b - a}'
