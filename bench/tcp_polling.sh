#!/usr/bin/env bash
# The main window polling one simulated inverter directly over its
# pseudo-terminal, and through an RS485 gateway: socat passing a TCP
# connection on 127.0.0.1 to and from the simulator's pseudo-terminal, as a
# transparent serial server does. The two run side by side, each under its
# own Xvfb with its own simulator, in pairs, so that both meet the same load
# on the machine.
#
#   bash bench/tcp_polling.sh [--pairs N] [--seconds S]    (default 3 pairs of 30 s)
#
# For each run: the median interval between requests as the simulator saw
# them (budget: 200 ms within 5%) and each program's CPU time as a share of
# one core. The gateway's cost is the ratio of the paired qmv_user figures,
# reported as the median over the pairs; socat's own share is beside it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QMV_BUILD_DIR:-$root/build}"
pairs=3
seconds=30
while (($#)); do
  case "$1" in
    --pairs) pairs="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    *) echo "usage: $0 [--pairs N] [--seconds S]" >&2; exit 2 ;;
  esac
done
command -v socat >/dev/null || { echo "socat is not installed; scripts/install-deps.sh installs it" >&2; exit 1; }

cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --parallel 2 --target qmv_user qmv_sim >/dev/null

source "$root/bench/common.sh"

# CPU ticks (user + system) of the processes given, summed.
ticks_of() {
  local sum=0 pid
  for pid in "$@"; do
    [[ -r /proc/$pid/stat ]] || continue
    sum=$((sum + $(awk '{print $14 + $15}' "/proc/$pid/stat")))
  done
  echo "$sum"
}

# Starts one setup in $work/$1: Xvfb, qmv_sim, socat on the gateway route,
# and the main window on COM1 with the port dialog confirmed. Sets
# app_pid, sim_pid and socat_pid (empty on the direct route).
start_setup() {
  local dir="$work/$1" route="$2" display
  mkdir -p "$dir/runtime"
  chmod 700 "$dir/runtime"
  display=":$(free_display "$3")"
  Xvfb "$display" -screen 0 1100x700x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do DISPLAY="$display" xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

  "$build/sim/qmv_sim" --link "$dir/bus" --stations 1 --log "$dir/requests.log" >/dev/null 2>&1 &
  sim_pid=$!
  pids+=("$sim_pid")
  for _ in $(seq 50); do [[ -e "$dir/bus" ]] && break; sleep 0.1; done

  local port_path="$dir/bus"
  socat_pid=""
  if [[ $route == gateway ]]; then
    setsid socat -d -d -lf "$dir/socat.log" -t 0 \
      TCP4-LISTEN:0,bind=127.0.0.1,reuseaddr,fork,nodelay "FILE:$dir/bus,rawer" &
    socat_pid=$!
    # socat runs in a group of its own: the copy it forks per connection
    # outlives it.
    groups+=("$socat_pid")
    local port=""
    for _ in $(seq 50); do
      port=$(grep -o 'listening on AF=2 127\.0\.0\.1:[0-9]*' "$dir/socat.log" 2>/dev/null | sed 's/.*://') || true
      [[ -n $port ]] && break
      sleep 0.1
    done
    [[ -n $port ]] || { echo "socat does not listen" >&2; exit 1; }
    port_path="tcp://127.0.0.1:$port"
  fi

  (cd "$dir" && DISPLAY="$display" XDG_RUNTIME_DIR="$dir/runtime" \
    exec "$build/src/app/qmv_user" --com 1="$port_path" >/dev/null 2>&1) &
  app_pid=$!
  pids+=("$app_pid")
  for _ in $(seq 50); do DISPLAY="$display" xdotool search --name 'About QMV_USER' >/dev/null 2>&1 && break; sleep 0.1; done
  DISPLAY="$display" xdotool key Return
}

# Median request interval in ms from a request log, start-up left out.
median_interval() {
  awk 'NR > 10 {printf "%.3f\n", ($1 - prev) * 1000} {prev = $1}' "$1" | sort -n |
    awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}
median() { sort -n | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# socat and the copy it forked for the connection.
socat_all() { echo "$gateway_socat" $(pgrep -P "$gateway_socat" || true); }
# Ticks from $1 to $2 as a share of one core over the window t0..t1.
share() { awk -v a="$1" -v b="$2" -v hz="$hz" -v t0="$t0" -v t1="$t1" 'BEGIN {printf "%.3f", 100 * (b - a) / hz / (t1 - t0)}'; }

hz=$(getconf CLK_TCK)
: >"$work/results"
for pair in $(seq "$pairs"); do
  start_setup "direct$pair" direct 90
  direct_app=$app_pid direct_sim=$sim_pid
  start_setup "gateway$pair" gateway 91
  gateway_app=$app_pid gateway_sim=$sim_pid gateway_socat=$socat_pid

  # Let start-up settle, then measure both over the same window.
  sleep 2
  read -r -a socats < <(socat_all)
  c0=($(ticks_of "$direct_app") $(ticks_of "$direct_sim") $(ticks_of "$gateway_app") $(ticks_of "$gateway_sim") $(ticks_of "${socats[@]}"))
  t0=$(date +%s.%N)
  sleep "$seconds"
  read -r -a socats < <(socat_all)
  c1=($(ticks_of "$direct_app") $(ticks_of "$direct_sim") $(ticks_of "$gateway_app") $(ticks_of "$gateway_sim") $(ticks_of "${socats[@]}"))
  t1=$(date +%s.%N)

  d_app=$(share "${c0[0]}" "${c1[0]}") d_sim=$(share "${c0[1]}" "${c1[1]}")
  g_app=$(share "${c0[2]}" "${c1[2]}") g_sim=$(share "${c0[3]}" "${c1[3]}") g_socat=$(share "${c0[4]}" "${c1[4]}")
  d_int=$(median_interval "$work/direct$pair/requests.log")
  g_int=$(median_interval "$work/gateway$pair/requests.log")
  ratio=$(awk -v d="$d_app" -v g="$g_app" 'BEGIN {printf "%.3f", (d > 0 ? g / d : 0)}')
  echo "$d_int $g_int $d_app $g_app $ratio $d_sim $g_sim $g_socat" >>"$work/results"
  printf 'pair %d: direct  interval %s ms, qmv_user %s%%, qmv_sim %s%%\n' "$pair" "$d_int" "$d_app" "$d_sim"
  printf '        gateway interval %s ms, qmv_user %s%%, qmv_sim %s%%, socat %s%%; qmv_user gateway/direct %s\n' \
    "$g_int" "$g_app" "$g_sim" "$g_socat" "$ratio"

  for g in "${groups[@]}"; do kill -- "-$g" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  pids=() groups=()
done

column() { awk -v c="$1" '{print $c}' "$work/results" | median; }
echo "medians over $pairs pairs of $seconds s (CPU as a share of one core):"
echo "  request interval: direct $(column 1) ms, gateway $(column 2) ms (budget 200 ms within 5%: 190..210)"
echo "  qmv_user: direct $(column 3)%, gateway $(column 4)%; paired ratio gateway/direct $(column 5)"
echo "  qmv_sim: direct $(column 6)%, gateway $(column 7)%; socat (gateway) $(column 8)%"
