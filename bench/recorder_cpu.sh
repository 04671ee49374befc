#!/usr/bin/env bash
# What recording the history costs the program: the main window polling
# three simulated inverters with the history on (every device sampled at the
# interval, the two not shown read in the background) beside the same
# window with [History] Record=false, each under an Xvfb and on a simulator
# of its own, in pairs of runs of S seconds. The figure is the median of the
# pairs' CPU ratios (goal: at most 1.10).
#
#   bash bench/recorder_cpu.sh [--runs N] [--seconds S] [--interval SECONDS]
#       (default 5 pairs of 30 s, the default interval of 10 s)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QMV_BUILD_DIR:-$root/build}"
runs=5
seconds=30
interval=10
while (($#)); do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --interval) interval="$2"; shift 2 ;;
    *) echo "usage: $0 [--runs N] [--seconds S] [--interval SECONDS]" >&2; exit 2 ;;
  esac
done

cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --parallel 2 --target qmv_user qmv_sim >/dev/null

source "$root/bench/common.sh"

# Starts a window in $work/$1 with recording $2 (true/false) on display from
# $3; sets app_pid.
start_window() {
  local dir="$work/$1"
  mkdir -p "$dir/runtime"
  chmod 700 "$dir/runtime"
  printf '[History]\nRecord=%s\nIntervalSeconds=%s\n' "$2" "$interval" >"$dir/QMV_PORTS.INI"
  {
    printf '0000000030\n' # COM1, device 0 selected, 3 devices
    encode_name "Inverter 1"; printf '10'
    encode_name "Inverter 2"; printf '20'
    encode_name "Inverter 3"; printf '30'
  } >"$dir/QMV_USE.INI"
  local display=":$(free_display "$3")"
  Xvfb "$display" -screen 0 1100x700x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do DISPLAY="$display" xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  "$build/sim/qmv_sim" --link "$dir/bus" --stations 1,2,3 >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do [[ -e "$dir/bus" ]] && break; sleep 0.1; done
  (cd "$dir" && DISPLAY="$display" XDG_RUNTIME_DIR="$dir/runtime" exec "$build/src/app/qmv_user" --com 1="$dir/bus" >"$dir/qmv_user.err" 2>&1) &
  app_pid=$!
  pids+=("$app_pid")
  for _ in $(seq 50); do DISPLAY="$display" xdotool search --name 'About QMV_USER' >/dev/null 2>&1 && break; sleep 0.1; done
  DISPLAY="$display" xdotool key Return
}

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
median() { sort -n | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
hz=$(getconf CLK_TCK)

: >"$work/results"
for run in $(seq "$runs"); do
  start_window "on$run" true 90
  on=$app_pid
  start_window "off$run" false 91
  off=$app_pid
  sleep 3
  for pid in "$on" "$off"; do
    if [[ ! -e /proc/$pid ]]; then
      echo "a window ended before it was measured:" >&2
      cat "$work"/{on,off}"$run"/qmv_user.err >&2
      exit 1
    fi
  done
  a0=$(ticks "$on") b0=$(ticks "$off") t0=$(date +%s.%N)
  sleep "$seconds"
  a1=$(ticks "$on") b1=$(ticks "$off") t1=$(date +%s.%N)
  row=$(awk -v a0="$a0" -v a1="$a1" -v b0="$b0" -v b1="$b1" -v hz="$hz" -v t0="$t0" -v t1="$t1" \
    'BEGIN {on = 100 * (a1 - a0) / hz / (t1 - t0); off = 100 * (b1 - b0) / hz / (t1 - t0);
            printf "%.3f %.3f %.3f", on, off, (off > 0 ? on / off : 0)}')
  echo "$row" >>"$work/results"
  read -r on_cpu off_cpu ratio <<<"$row"
  samples=$(sqlite3 "$work/on$run/QMV_HISTORY.sqlite" 'select count(*) from samples' 2>/dev/null || echo "?")
  printf 'run %d: recording %s%% of one core, not recording %s%%: ratio %s (%s samples stored)\n' \
    "$run" "$on_cpu" "$off_cpu" "$ratio" "$samples"
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  pids=()
done
column() { awk -v c="$1" '{print $c}' "$work/results" | median; }
printf 'medians over %d pairs of %d s, interval %d s: recording %s%%, not recording %s%%; paired ratio %s\n' \
  "$runs" "$seconds" "$interval" "$(column 1)" "$(column 2)" "$(column 3)"
