#!/usr/bin/env bash
# The main window polling one simulated inverter under Xvfb: the program's
# CPU time as a share of one core, its peak memory, and the intervals between
# its requests as the simulator saw them.
#
#   bash bench/main_window_polling.sh [--seconds N]    (default 60)
#
# Budget: polling, display and animation under 2% of one core, peak memory
# under 80 MB, median request interval within 5% of 200 ms with no drift, and
# no interval under 199 ms.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QMV_BUILD_DIR:-$root/build}"
seconds=60
while (($#)); do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    *) echo "usage: $0 [--seconds N]" >&2; exit 2 ;;
  esac
done

cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target qmv_user qmv_sim >/dev/null

source "$root/bench/common.sh"
cd "$work"

export DISPLAY=":$(free_display 90)"
Xvfb "$DISPLAY" -screen 0 1100x700x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

"$build/sim/qmv_sim" --link "$work/bus" --stations 1 --log "$work/requests.log" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [[ -e "$work/bus" ]] && break; sleep 0.1; done

"$build/src/app/qmv_user" --com 1="$work/bus" >/dev/null 2>&1 &
app=$!
pids+=("$app")
for _ in $(seq 50); do xdotool search --name 'About QMV_USER' >/dev/null 2>&1 && break; sleep 0.1; done
xdotool key Return

# Let start-up settle, then measure a window of the requested length.
sleep 2
ticks=$(getconf CLK_TCK)
read -r cpu0 < <(awk '{print $14 + $15}' "/proc/$app/stat")
t0=$(date +%s.%N)
sleep "$seconds"
read -r cpu1 < <(awk '{print $14 + $15}' "/proc/$app/stat")
t1=$(date +%s.%N)
peak_kb=$(awk '/VmHWM/ {print $2}' "/proc/$app/status")

echo "measured for $(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.1f", b - a}') s"
awk -v c0="$cpu0" -v c1="$cpu1" -v hz="$ticks" -v a="$t0" -v b="$t1" \
  'BEGIN {printf "CPU time: %.2f%% of one core\n", 100 * (c1 - c0) / hz / (b - a)}'
awk -v kb="$peak_kb" 'BEGIN {printf "peak memory (VmHWM): %.1f MB\n", kb / 1024}'

# Request intervals, from the simulator's monotonic timestamps.
awk '{print $1}' "$work/requests.log" >"$work/times"
awk 'NR > 1 {printf "%.3f\n", ($1 - prev) * 1000} {prev = $1}' "$work/times" | sort -n >"$work/intervals"
count=$(wc -l <"$work/intervals")
pick() { sed -n "$(( $1 > 0 ? $1 : 1 ))p" "$work/intervals"; }
echo "requests: $((count + 1)); interval median $(pick $((count / 2 + 1))) ms," \
  "10%..90% $(pick $((count / 10 + 1)))..$(pick $((count * 9 / 10))) ms, min $(pick 1), max $(pick "$count")"
# What a median hides: a request that leaves late after its tick makes the
# interval before it long and the one after it short.
awk -v n="$count" '$1 < 199 {short++} $1 > 205 {long++}
  END {printf "intervals under 199 ms: %d (%.2f%%), over 205 ms: %d (%.2f%%) of %d\n",
       short, n ? 100 * short / n : 0, long, n ? 100 * long / n : 0, n}' "$work/intervals"
# Drift: the mean interval of the first and the last fifth of the run.
awk -v n="$count" 'NR > 1 {d = ($1 - prev) * 1000; i++; if (i <= n / 5) {a += d; na++} if (i > n - n / 5) {b += d; nb++}} {prev = $1}
  END {printf "mean interval, first fifth %.2f ms, last fifth %.2f ms\n", a / na, b / nb}' "$work/times"
