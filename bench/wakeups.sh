#!/usr/bin/env bash
# The main window polling one simulated inverter whose replies come at 9600
# baud 8N1 timing (qmv_sim --pace all, a byte a millisecond), side by side
# with the repaint floor (the program of bench/repaint_floor.sh), each under
# an Xvfb of its own, in runs of S seconds. What the line costs the event
# loop shows as the window's CPU share over the floor's, and as the turns of
# its event loop.
#
#   bash bench/wakeups.sh [--runs N] [--seconds S] [--baseline BUILD]
#       (default 5 runs of 30 s)
#
# --baseline BUILD runs the qmv_user of another build folder (of an earlier
# commit, say) in the same runs, beside this build's, on a simulator of its
# own (this build's qmv_sim, so that both talk to the same device): both
# meet the same load on the machine.
#
# For each program and run, over the same S seconds:
#   CPU      user + system time of all its threads, as a share of one core;
#            for a window also as a ratio to the floor's of the same run;
#   turns    poll() calls of its main thread (perf's syscall tracepoints;
#            linux-perf, run as root): the turns of the event loop. For a
#            window also the turns beyond the floor's for each reply byte
#            the simulator sent, counted from its request log;
#   sleeps   voluntary context switches of its main thread: each time the
#            kernel woke it, whether poll() then returned or not.
# Medians over the runs at the end.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QMV_BUILD_DIR:-$root/build}"
runs=5
seconds=30
baseline=""
while (($#)); do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --baseline) baseline="$(cd "$2" && pwd)"; shift 2 ;;
    *) echo "usage: $0 [--runs N] [--seconds S] [--baseline BUILD]" >&2; exit 2 ;;
  esac
done
if [[ -n $baseline && ! -x $baseline/src/app/qmv_user ]]; then
  echo "no qmv_user in $baseline/src/app: build its target qmv_user first" >&2
  exit 2
fi

cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --parallel 2 --target qmv_user qmv_sim >/dev/null

source "$root/bench/common.sh"

cmake -S "$root/bench/repaint_floor" -B "$work/floor-build" -G Ninja >/dev/null
cmake --build "$work/floor-build" >/dev/null

# Starts Xvfb on the first free display from $1; sets display.
start_display() {
  display=":$(free_display "$1")"
  Xvfb "$display" -screen 0 1100x700x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do DISPLAY="$display" xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
}

# Starts the window of build $2 in $work/$1 on a paced simulator, with the
# port dialog confirmed; sets app_pid and log.
start_window() {
  local dir="$work/$1" program="$2/src/app/qmv_user"
  mkdir -p "$dir/runtime"
  chmod 700 "$dir/runtime"
  start_display "$3"
  "$build/sim/qmv_sim" --link "$dir/bus" --stations 1 --pace all --log "$dir/requests.log" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do [[ -e "$dir/bus" ]] && break; sleep 0.1; done
  (cd "$dir" && DISPLAY="$display" XDG_RUNTIME_DIR="$dir/runtime" exec "$program" --com 1="$dir/bus" >/dev/null 2>&1) &
  app_pid=$!
  pids+=("$app_pid")
  for _ in $(seq 50); do DISPLAY="$display" xdotool search --name 'About QMV_USER' >/dev/null 2>&1 && break; sleep 0.1; done
  DISPLAY="$display" xdotool key Return
  log="$dir/requests.log"
}

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
switches() { awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$1/task/$1/status"; }
lines() { if [[ -e $1 ]]; then wc -l <"$1"; else echo 0; fi; }

# Reply bytes of the request log's lines $2.. $3 of file $1: what each
# answer the simulator sent is long.
reply_bytes() {
  sed -n "$(($2 + 1)),$3p" "$1" | awk '
    {
      f = ""; n = 0; a = ""
      for (i = 2; i <= NF; ++i) {
        split($i, kv, "=")
        if (kv[1] == "function") f = kv[2]
        else if (kv[1] == "count") n = kv[2]
        else if (kv[1] == "answered") a = kv[2]
      }
      if (a ~ /^exception/) bytes += 5
      else if (a == "yes" || a == "corrupted") bytes += (f == 3 ? 5 + 2 * n : f == 43 ? 43 : 8)
    }
    END { print bytes + 0 }'
}

median() { sort -n | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

hz=$(getconf CLK_TCK)
if command -v perf >/dev/null && perf stat -e syscalls:sys_enter_poll -- true >/dev/null 2>&1; then
  perf=yes
else
  perf=""
  echo "perf cannot count syscalls here (apt-get install linux-perf, and run as root): turns read 0" >&2
fi

# Starts counting the poll() calls of thread $1 for $seconds into file $2.
count_turns() {
  if [[ -n $perf ]]; then
    perf stat -x, -o "$2" -e syscalls:sys_enter_poll,syscalls:sys_enter_ppoll -t "$1" -- sleep "$seconds" >/dev/null 2>&1 &
    counters+=($!)
  fi
}
turns() { if [[ -n $perf && -s $1 ]]; then awk -F, '$3 ~ /sys_enter_p?poll/ {n += $1} END {print n + 0}' "$1"; else echo 0; fi; }

names=(floor window)
[[ -n $baseline ]] && names+=(baseline)
: >"$work/results"
for run in $(seq "$runs"); do
  start_display 90
  DISPLAY="$display" "$work/floor-build/repaint_floor" >/dev/null 2>&1 &
  floor_pid=$!
  pids+=("$floor_pid")
  start_window "window$run" "$build" 91
  app=("$floor_pid" "$app_pid") logs=("" "$log")
  if [[ -n $baseline ]]; then
    start_window "baseline$run" "$baseline" 92
    app+=("$app_pid") logs+=("$log")
  fi

  # Let start-up settle, then measure every program over the same window.
  sleep 2
  c0=() s0=() l0=() counters=()
  for k in "${!app[@]}"; do
    count_turns "${app[$k]}" "$work/turns$k"
    c0+=($(ticks "${app[$k]}")) s0+=($(switches "${app[$k]}")) l0+=($(lines "${logs[$k]}"))
  done
  t0=$(date +%s.%N)
  sleep "$seconds"
  c1=() s1=() l1=()
  for k in "${!app[@]}"; do c1+=($(ticks "${app[$k]}")) s1+=($(switches "${app[$k]}")) l1+=($(lines "${logs[$k]}")); done
  t1=$(date +%s.%N)
  for pid in "${counters[@]}"; do wait "$pid" || true; done

  # Per program: CPU %, turns a second, sleeps a second, reply bytes a second.
  row="$run"
  for k in "${!app[@]}"; do
    bytes=0
    [[ -n ${logs[$k]} ]] && bytes=$(reply_bytes "${logs[$k]}" "${l0[$k]}" "${l1[$k]}")
    row+=$(awk -v c0="${c0[$k]}" -v c1="${c1[$k]}" -v hz="$hz" -v t0="$t0" -v t1="$t1" -v turns="$(turns "$work/turns$k")" \
      -v s0="${s0[$k]}" -v s1="${s1[$k]}" -v bytes="$bytes" -v seconds="$seconds" \
      'BEGIN {printf " %.3f %.1f %.1f %.1f", 100 * (c1 - c0) / hz / (t1 - t0), turns / seconds, (s1 - s0) / (t1 - t0), bytes / (t1 - t0)}')
    rm -f "$work/turns$k"
  done
  echo "$row" >>"$work/results"

  read -r -a r <<<"$row"
  printf 'run %d: floor    %s%% of one core; %s turns/s, %s sleeps/s\n' "$run" "${r[1]}" "${r[2]}" "${r[3]}"
  for k in $(seq 1 $((${#app[@]} - 1))); do
    cpu=${r[$((1 + 4 * k))]} tps=${r[$((2 + 4 * k))]} sps=${r[$((3 + 4 * k))]} bps=${r[$((4 + 4 * k))]}
    printf '       %-8s %s%% of one core, %sx the floor; %s turns/s, %s a reply byte beyond the floor; %s sleeps/s; %s reply bytes/s\n' \
      "${names[$k]}" "$cpu" "$(awk -v c="$cpu" -v f="${r[1]}" 'BEGIN {printf "%.2f", (f > 0 ? c / f : 0)}')" "$tps" \
      "$(awk -v t="$tps" -v f="${r[2]}" -v b="$bps" 'BEGIN {printf "%.2f", (b > 0 ? (t - f) / b : 0)}')" "$sps" "$bps"
  done

  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  pids=()
done

column() { awk -v c="$1" '{print $c}' "$work/results" | median; }
ratio() { awk -v a="$1" -v b="$2" '{print ($b > 0 ? $a / $b : 0)}' "$work/results" | median; }
beyond() { awk -v t="$1" -v b="$2" '{print ($b > 0 ? ($t - $3) / $b : 0)}' "$work/results" | median; }
echo "medians over $runs runs of $seconds s, replies paced at 9600 8N1:"
printf '  floor    %s%% of one core; %s turns/s, %s sleeps/s\n' "$(column 2)" "$(column 3)" "$(column 4)"
for k in $(seq 1 $((${#names[@]} - 1))); do
  cpu=$((2 + 4 * k)) tps=$((3 + 4 * k)) sps=$((4 + 4 * k)) bps=$((5 + 4 * k))
  printf '  %-8s %s%% of one core, %.2fx the floor (median of the runs'"'"' ratios); %s turns/s, %.2f a reply byte beyond the floor; %s sleeps/s; %s reply bytes/s\n' \
    "${names[$k]}" "$(column "$cpu")" "$(ratio "$cpu" 2)" "$(column "$tps")" "$(beyond "$tps" "$bps")" "$(column "$sps")" "$(column "$bps")"
done
if [[ -n $baseline ]]; then
  printf '  window/baseline, paired by run: CPU %.3f, turns %.3f\n' "$(ratio 6 10)" "$(ratio 7 11)"
fi
