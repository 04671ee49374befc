#!/usr/bin/env bash
# The multi-site overview sweeping 8 simulated inverters whose replies come
# at 9600 baud 8N1 timing (qmv_sim --pace all), against what the line allows.
#
#   bash bench/overview_sweep.sh [--runs N] [--seconds S] [--stations N]
#       (default 3 runs of 30 s, 8 stations)
#
# Reported as medians over the runs: sweep requests a second (the 6-register
# reads of 100..105 the simulator logged while the sweep ran) and the
# program's CPU share of one core. Limits at 10 bit times a byte (1.0417 ms):
#   line   8 request + 17 reply bytes + two 3.5-character gaps, 33.3 ms an
#          exchange, 30.0 requests a second: what a half-duplex RS485 line
#          allows;
#   replies 17 reply bytes, 17.7 ms, 56.5 a second: the pseudo-terminal
#          carries requests at once, so this is the simulated line's floor.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QMV_BUILD_DIR:-$root/build}"
runs=3
seconds=30
stations=8
while (($#)); do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --stations) stations="$2"; shift 2 ;;
    *) echo "usage: $0 [--runs N] [--seconds S] [--stations N]" >&2; exit 2 ;;
  esac
done

cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --parallel 2 --target overview_sweep qmv_sim >/dev/null

work="$(mktemp -d)"
sim_pid=""
cleanup() {
  if [[ -n "$sim_pid" ]]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

list=$(seq -s, 1 "$stations")
: >"$work/rates"
: >"$work/cpu"
for run in $(seq "$runs"); do
  "$build/sim/qmv_sim" --link "$work/bus" --stations "$list" --pace all --log "$work/requests.log" >/dev/null 2>&1 &
  sim_pid=$!
  for _ in $(seq 50); do [[ -e "$work/bus" ]] && break; sleep 0.1; done
  read -r t0 t1 cpu < <("$build/bench/overview_sweep/overview_sweep" --link "$work/bus" --stations "$stations" --seconds "$seconds")
  kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; sim_pid=""
  awk -v t0="$t0" -v t1="$t1" '/function=3 register=100 count=6/ && $1 >= t0 && $1 <= t1 {n++} END {printf "%.2f\n", n / (t1 - t0)}' \
    "$work/requests.log" >>"$work/rates"
  echo "$cpu" >>"$work/cpu"
  rm -f "$work/requests.log"
done

median() { sort -n | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
rate=$(median <"$work/rates")
cpu=$(median <"$work/cpu")
awk -v r="$rate" -v c="$cpu" -v n="$runs" -v s="$seconds" -v st="$stations" 'BEGIN {
  byte = 10 / 9600 * 1000
  line = 1000 / ((8 + 17 + 7) * byte)
  replies = 1000 / (17 * byte)
  printf "runs: %d of %d s, %d stations, replies paced at 9600 8N1\n", n, s, st
  printf "sweep: median %.2f requests a second; CPU %.2f%% of one core\n", r, c
  printf "limit, half-duplex line (32 characters an exchange): %.2f a second; sweep at %.1f%% of it\n", line, 100 * r / line
  printf "limit, reply bytes alone (17 characters): %.2f a second; sweep at %.1f%% of it\n", replies, 100 * r / replies
}'
