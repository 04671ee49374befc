#!/usr/bin/env bash
# The main window on three simulated inverters at line rate, recording every
# two seconds, with one of them silent: the selected station's request
# intervals as the simulator saw them, the requests each station got, and
# the history's rows of each device.
#
#   bash bench/line_sharing.sh [--silent selected|background|none] [--delay MS [--slow STATION]] [--seconds N]
#
# --silent background (the default): station 3 in the list is silent;
# selected: the device on the screen is; --delay makes every device answer
# that much later (a slow line), or with --slow that station alone (a slow
# device beside prompt ones). Goal: on a line that answers in about
# 30 ms every interval of the selected station between 199 and 250 ms; every
# answering device a row at every interval.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QMV_BUILD_DIR:-$root/build}"
seconds=60
silent=background
delay=0
slow=
while (($#)); do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --silent) silent="$2"; shift 2 ;;
    --delay) delay="$2"; shift 2 ;;
    --slow) slow="$2"; shift 2 ;;
    *) echo "usage: $0 [--silent selected|background|none] [--delay MS [--slow STATION]] [--seconds N]" >&2; exit 2 ;;
  esac
done
case "$silent" in
  selected) stations=(2 1 3); silent_station=2 ;;
  background) stations=(1 2 3); silent_station=3 ;;
  none) stations=(1 2 3); silent_station= ;;
  *) echo "--silent: selected, background or none" >&2; exit 2 ;;
esac
command -v sqlite3 >/dev/null || { echo "needs sqlite3 (apt-get install sqlite3)" >&2; exit 1; }

cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target qmv_user qmv_sim >/dev/null

source "$root/bench/common.sh"
cd "$work"

{
  printf '0000000030\n' # COM1, the first device selected, 3 devices
  for n in "${stations[@]}"; do
    encode_name "Inverter $n"
    printf '%X0' "$n"
  done
} >QMV_USE.INI
printf '[History]\nIntervalSeconds=2\n' >QMV_PORTS.INI

sim_args=(--link "$work/bus" --stations 1,2,3 --pace all --log "$work/requests.log")
[[ -n "$silent_station" ]] && sim_args+=(--silent "$silent_station")
if ((delay > 0)); then
  for n in ${slow:-1 2 3}; do sim_args+=(--delay "$n:$delay"); done
fi

export DISPLAY=":$(free_display 91)"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
Xvfb "$DISPLAY" -screen 0 1100x700x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

"$build/sim/qmv_sim" "${sim_args[@]}" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [[ -e "$work/bus" ]] && break; sleep 0.1; done

"$build/src/app/qmv_user" --com 1="$work/bus" >/dev/null 2>&1 &
app=$!
pids+=("$app")
for _ in $(seq 50); do xdotool search --name 'About QMV_USER' >/dev/null 2>&1 && break; sleep 0.1; done
xdotool key Return

sleep 2
start_line=$(wc -l <"$work/requests.log")
sleep "$seconds"
kill "$app"
wait "$app" 2>/dev/null || true

selected=${stations[0]}
echo "stations ${stations[*]}, selected $selected, silent: ${silent_station:-none}, reply delay ${delay} ms (${slow:-every station}), ${seconds} s"
tail -n +"$((start_line + 1))" "$work/requests.log" >"$work/measured.log"
for n in 1 2 3; do
  echo "station $n: $(grep -c "station=$n " "$work/measured.log" || true) requests"
done
grep "station=$selected " "$work/measured.log" | awk '{print $1}' |
  awk 'NR > 1 {printf "%.3f\n", ($1 - prev) * 1000} {prev = $1}' | sort -n >"$work/intervals"
count=$(wc -l <"$work/intervals")
pick() { sed -n "$(( $1 > 0 ? $1 : 1 ))p" "$work/intervals"; }
if ((count > 0)); then
  echo "selected station's intervals: median $(pick $((count / 2 + 1))) ms, min $(pick 1), max $(pick "$count")"
  awk '$1 < 199 {short++} $1 > 250 {long++} END {printf "  under 199 ms: %d, over 250 ms: %d, of %d\n", short, long, NR}' \
    "$work/intervals"
fi
sqlite3 "$work/QMV_HISTORY.sqlite" \
  "SELECT 'history, station ' || d.station || ': ' || count(*) || ' rows, ' ||
          sum(s.battery_voltage IS NULL) || ' gaps, longest step ' || max(s.step) || ' ms'
   FROM devices d JOIN (SELECT device, battery_voltage,
                               utc_ms - lag(utc_ms) OVER (PARTITION BY device ORDER BY utc_ms) AS step
                        FROM samples) s ON s.device = d.id
   GROUP BY d.station ORDER BY d.station;"
# Where a device that answers has a gap, what the line carried then.
sqlite3 "$work/QMV_HISTORY.sqlite" \
  "SELECT d.station, s.utc_ms FROM samples s JOIN devices d ON s.device = d.id
   WHERE s.battery_voltage IS NULL AND d.station <> '${silent_station:-0}' ORDER BY s.utc_ms;" |
  while IFS='|' read -r station utc; do
    echo "gap: station $station at $utc"
  done
if [[ -n "${QMV_BENCH_KEEP:-}" ]]; then cp -r "$work" "$QMV_BENCH_KEEP"; fi
