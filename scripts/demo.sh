#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on three simulated
# inverters (stations 1, 2 and 3) on a pseudo-terminal. Closing the program
# stops the simulator.
#
#   bash scripts/demo.sh                 run it on your desktop
#   bash scripts/demo.sh --screenshot F [--seconds N] [--display :N]
#                                        run it under Xvfb (on the first free
#                                        display from :77 unless given) for N
#                                        seconds (default 8) and write a
#                                        screenshot F
#   bash scripts/demo.sh --lang zh_CN    the windows in Chinese (or en); with
#                                        or without --screenshot
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QMV_BUILD_DIR:-$root/build}"
demo="${QMV_DEMO_DIR:-$root/demo}"
screenshot=""
seconds=8
display=""
lang=()
while (($#)); do
  case "$1" in
    --screenshot) screenshot="$(realpath -m "$2")"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --display) display="$2"; shift 2 ;;
    --lang) lang=(--lang "$2"); shift 2 ;;
    *) echo "usage: $0 [--lang en|zh_CN] [--screenshot FILE [--seconds N] [--display :N]]" >&2; exit 2 ;;
  esac
done

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target qmv_user qmv_sim history_window_demo

mkdir -p "$demo"
cd "$demo"

source "$root/scripts/encode_name.sh"
if [[ ! -f QMV_USE.INI ]]; then
  {
    printf '0000000030\n'            # COM1, device 0 selected, both units in ℃, 3 devices
    encode_name "Roof";    printf '10'
    encode_name "Garage";  printf '20'
    encode_name "Barn";    printf '30'
  } >QMV_USE.INI
fi
# The History window has thirty days of the same three devices to show: a
# made-up month up to yesterday (written once), then what this run records.
QT_QPA_PLATFORM=offscreen "$build/tests/history_window/history_window_demo" --seed --folder "$demo" --days 30 \
  --last "$(date -d yesterday +%F)" >/dev/null

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

if [[ -n "$screenshot" ]]; then
  if [[ -z "$display" ]]; then
    n=77
    while [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]]; do n=$((n + 1)); done
    display=":$n"
  fi
  Xvfb "$display" -screen 0 1100x700x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  export DISPLAY="$display"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
fi

bus="$demo/bus"
"$build/sim/qmv_sim" --link "$bus" --stations 1,2,3 --day-speed 120 >"$demo/qmv_sim.out" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [[ -e "$bus" ]] && break; sleep 0.1; done
[[ -e "$bus" ]] || { echo "qmv_sim did not start; see $demo/qmv_sim.out" >&2; exit 1; }

if [[ -z "$screenshot" ]]; then
  "$build/src/app/qmv_user" --com 1="$bus" "${lang[@]}"
  exit 0
fi

"$build/src/app/qmv_user" --com 1="$bus" "${lang[@]}" &
app=$!
pids+=("$app")
# The port dialog comes first: accept COM1, which leads to the simulator.
# Its title names the program in every language.
port_dialog=""
for _ in $(seq 50); do
  port_dialog="$(xdotool search --onlyvisible --name 'QMV_USER' 2>/dev/null | head -1)" && [[ -n "$port_dialog" ]] && break
  sleep 0.1
done
# Without a window manager nothing gives the dialog the focus: give it.
sleep 0.5
[[ -n "$port_dialog" ]] && xdotool windowfocus --sync "$port_dialog" 2>/dev/null || true
xdotool key Return
sleep "$seconds"
import -window root "$screenshot"
echo "screenshot written to $screenshot"
