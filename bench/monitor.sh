#!/usr/bin/env bash
# What the unattended service costs and how fresh what it publishes is:
# qmv_monitor on 8 simulated inverters answering at line rate (qmv_sim
# --pace all), publishing to a local mosquitto, side by side with the
# desktop program recording the same kind of bus (qmv_user under Xvfb with
# its history on, 8 devices, on a simulator of its own), for S seconds.
#
# For each program: its CPU share of one core over the run and its memory
# at the end (resident and peak); and, five times a second, the age of the newest
# sample a reader can see of each device (for the service the newest state
# message on the broker, read by mosquitto_sub; for the desktop program the
# newest row of QMV_HISTORY.sqlite), as medians and 95th percentiles against
# the sample interval. A sample is taken at the end of each interval, so a
# reader sees ages from about 0 to one interval: a median near half an
# interval means samples reach the reader as soon as they are taken.
#
#   bash bench/monitor.sh [--seconds S] [--interval SECONDS]
#       (default 600 s, the default interval of 10 s)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QMV_BUILD_DIR:-$root/build}"
seconds=600
interval=10
while (($#)); do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --interval) interval="$2"; shift 2 ;;
    *) echo "usage: $0 [--seconds S] [--interval SECONDS]" >&2; exit 2 ;;
  esac
done
stations=1,2,3,4,5,6,7,8

cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --parallel 2 --target qmv_user qmv_sim qmv_monitor >/dev/null

source "$root/bench/common.sh"

# QMV_USE.INI with COM1 and inverters 1 to 8, the first selected.
device_list() {
  printf '0000000080\n' # COM1, device 0 selected, 8 devices
  for n in 1 2 3 4 5 6 7 8; do
    encode_name "Inverter $n"
    printf '%X0' "$n"
  done
}

start_sim() {
  "$build/sim/qmv_sim" --link "$1/bus" --stations "$stations" --pace all >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do [[ -e "$1/bus" ]] && break; sleep 0.1; done
  [[ -e "$1/bus" ]] || { echo "qmv_sim did not start" >&2; exit 1; }
}

# The service, its broker and a reader of its states.
service="$work/service"
mkdir -p "$service"
device_list >"$service/QMV_USE.INI"
start_sim "$service"
port=$(free_port)
mosquitto=$(command -v mosquitto || echo /usr/sbin/mosquitto)
{
  echo "listener $port 127.0.0.1"
  echo "allow_anonymous true"
  echo "persistence false"
  [[ $(id -u) -eq 0 ]] && echo "user root"
} >"$service/mosquitto.conf"
"$mosquitto" -c "$service/mosquitto.conf" >"$service/mosquitto.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do mosquitto_pub -p "$port" -t bench/ready -m 1 2>/dev/null && break; sleep 0.1; done
mosquitto_sub -p "$port" -t 'qmv/+/state' -F '%t %p' >"$service/states" 2>/dev/null &
pids+=($!)
(cd "$service" && exec "$build/src/monitor/qmv_monitor" --com 1="$service/bus" --mqtt "mqtt://127.0.0.1:$port" \
  --interval "$interval" >"$service/qmv_monitor.log" 2>&1) &
monitor_pid=$!
pids+=("$monitor_pid")

# The desktop program recording the same kind of bus.
desktop="$work/desktop"
mkdir -p "$desktop/runtime"
chmod 700 "$desktop/runtime"
device_list >"$desktop/QMV_USE.INI"
printf '[History]\nRecord=true\nIntervalSeconds=%s\n' "$interval" >"$desktop/QMV_PORTS.INI"
start_sim "$desktop"
display=":$(free_display 92)"
Xvfb "$display" -screen 0 1100x700x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do DISPLAY="$display" xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
(cd "$desktop" && DISPLAY="$display" XDG_RUNTIME_DIR="$desktop/runtime" exec "$build/src/app/qmv_user" --com 1="$desktop/bus" \
  >"$desktop/qmv_user.err" 2>&1) &
user_pid=$!
pids+=("$user_pid")
for _ in $(seq 50); do DISPLAY="$display" xdotool search --name 'About QMV_USER' >/dev/null 2>&1 && break; sleep 0.1; done
DISPLAY="$display" xdotool key Return

# Both past their first samples before anything is measured.
sleep $((2 * interval + 5))
for pid in "$monitor_pid" "$user_pid"; do
  [[ -e /proc/$pid ]] || { cat "$service/qmv_monitor.log" "$desktop/qmv_user.err" >&2; echo "a program ended before it was measured" >&2; exit 1; }
done

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
memory() { awk -v key="$2" '$1 == key":" {print $2}' "/proc/$1/status"; }
hz=$(getconf CLK_TCK)
m0=$(ticks "$monitor_pid") u0=$(ticks "$user_pid") t0=$(date +%s.%N)

# Five times a second, the newest sample time of every device each reader
# sees: often enough that the moments a reader looks fall evenly across the
# interval.
python3 - "$seconds" "$service/states" "$desktop/QMV_HISTORY.sqlite" "$work/ages" <<'EOF'
import json, sqlite3, sys, time
from datetime import datetime
seconds, states_path, store_path, out_path = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
newest_state = {}
offset = 0
with open(out_path, "w") as out:
    end = time.time() + seconds
    while time.time() < end:
        time.sleep(0.2 - (time.time() % 0.2))
        now_ms = time.time() * 1000
        with open(states_path, "rb") as f:
            f.seek(offset)
            chunk = f.read()
        last_newline = chunk.rfind(b"\n")
        if last_newline >= 0:
            offset += last_newline + 1
            for line in chunk[:last_newline].split(b"\n"):
                topic, _, payload = line.partition(b" ")
                try:
                    t = datetime.fromisoformat(json.loads(payload)["time"].replace("Z", "+00:00")).timestamp() * 1000
                except (ValueError, KeyError):
                    continue
                newest_state[topic] = max(newest_state.get(topic, 0), t)
        for t in newest_state.values():
            out.write("service %.0f\n" % (now_ms - t))
        try:
            db = sqlite3.connect("file:%s?mode=ro" % store_path, uri=True, timeout=1)
            for (t,) in db.execute("SELECT max(utc_ms) FROM samples WHERE pv_voltage IS NOT NULL GROUP BY device"):
                out.write("desktop %.0f\n" % (now_ms - t))
            db.close()
        except sqlite3.Error:
            pass
EOF

m1=$(ticks "$monitor_pid") u1=$(ticks "$user_pid") t1=$(date +%s.%N)
cpu() { awk -v a="$1" -v b="$2" -v hz="$hz" -v t0="$t0" -v t1="$t1" 'BEGIN {printf "%.2f", 100 * (b - a) / hz / (t1 - t0)}'; }
quantile() { # which q: the q-quantile of the ages of the reader, in seconds
  awk -v who="$1" '$1 == who {print $2}' "$work/ages" | sort -n |
    awk -v q="$2" '{v[NR] = $1} END {if (!NR) {print "-"; exit} i = int(q * (NR - 1)) + 1; printf "%.1f", v[i] / 1000}'
}
states=$(wc -l <"$service/states")
rows=$(python3 -c 'import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute("SELECT count(*) FROM samples").fetchone()[0])' \
  "$desktop/QMV_HISTORY.sqlite" 2>/dev/null || echo "?")

printf '%d s, 8 stations at line rate, interval %d s\n' "$seconds" "$interval"
printf '%-22s %8s %10s %10s %14s %14s\n' "" "CPU %" "RSS kB" "peak kB" "age median s" "age p95 s"
printf '%-22s %8s %10s %10s %14s %14s\n' "qmv_monitor" "$(cpu "$m0" "$m1")" "$(memory "$monitor_pid" VmRSS)" \
  "$(memory "$monitor_pid" VmHWM)" "$(quantile service 0.5)" "$(quantile service 0.95)"
printf '%-22s %8s %10s %10s %14s %14s\n' "qmv_user recording" "$(cpu "$u0" "$u1")" "$(memory "$user_pid" VmRSS)" \
  "$(memory "$user_pid" VmHWM)" "$(quantile desktop 0.5)" "$(quantile desktop 0.95)"
printf '(%s state messages read from the broker; %s rows in the desktop history; the age is against an interval of %d s)\n' \
  "$states" "$rows" "$interval"
