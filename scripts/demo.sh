#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on three simulated
# inverters (stations 1, 2 and 3) on a pseudo-terminal. Closing the program
# stops the simulator. usage() below lists the options.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QMV_BUILD_DIR:-$root/build}"
demo="${QMV_DEMO_DIR:-$root/demo}"
program="${QMV_DEMO_PROGRAM:-$build/src/app/qmv_user}"

usage() {
  cat <<EOF
Usage: bash scripts/demo.sh [--lang en|zh_CN] [--no-build]
                            [--screenshot FILE [--seconds N] [--display :N]]

Installs the Debian packages that are missing, builds, and starts qmv_user on
three simulated inverters (stations 1, 2 and 3); closing the program stops the
simulator.

  --lang CODE         the windows in English (en) or Chinese (zh_CN)
  --no-build          neither install nor build: run what is built already
  --screenshot FILE   run under Xvfb instead of on your desktop, accept the
                      port dialog, and write a screenshot to FILE (PNG); ends
                      with status 1 and writes nothing when the program does
                      not run or the picture is blank
  --seconds N         with --screenshot: seconds from the port dialog to the
                      picture (default 8)
  --display :N        with --screenshot: Xvfb's display (default: a free one,
                      which Xvfb picks)
  -h, --help          this text

Environment:
  QMV_DEMO_DIR        the demo's working folder, with its QMV_USE.INI, the
                      history and the programs' output (default: demo/)
  QMV_BUILD_DIR       the build folder (default: build/)
  QMV_DEMO_PROGRAM    the program started in place of the built qmv_user
EOF
}

refuse() {
  echo "demo.sh: $*" >&2
  echo "(bash scripts/demo.sh --help lists the options)" >&2
  exit 2
}

fail() {
  echo "demo.sh: $*" >&2
  exit 1
}

screenshot=""
seconds=8
display=""
lang=()
build_first=1
while (($#)); do
  case "$1" in
    -h | --help) usage; exit 0 ;;
    --screenshot | --seconds | --display | --lang)
      (($# >= 2)) || refuse "$1 needs a value"
      case "$1" in
        --screenshot) screenshot="$(realpath -m "$2")" ;;
        --seconds) seconds="$2" ;;
        --display) display="$2" ;;
        --lang) lang=(--lang "$2") ;;
      esac
      shift 2 ;;
    --no-build) build_first=0; shift ;;
    *) refuse "unknown option $1" ;;
  esac
done
[[ "$seconds" =~ ^[0-9]+([.][0-9]+)?$ ]] || refuse "--seconds takes a number of seconds, not \"$seconds\""
[[ -z "$display" || "$display" =~ ^:[0-9]+$ ]] || refuse "--display takes :N, not \"$display\""

if ((build_first)); then
  bash "$root/scripts/install-deps.sh"
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
  cmake --build "$build" --parallel "$(nproc)" --target qmv_user qmv_sim qmv_monitor history_window_demo
fi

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
# Stopped in the reverse order of their start, each waited for: the program
# before the display it draws on, so that it ends without a word.
app="" sim="" xvfb="" runtime=""
stop() {
  [[ -n "$1" ]] || return 0
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
cleanup() {
  stop "$app"
  stop "$sim"
  stop "$xvfb"
  [[ -z "$runtime" ]] || rm -rf "$runtime"
  # A picture not found good is not left behind.
  rm -f "$demo/screenshot.partial.png"
}
trap cleanup EXIT

# The program allows one copy per runtime folder. Without XDG_RUNTIME_DIR
# that folder is shared by every run (and every user) on the machine, and a
# copy left from another run would refuse this one: the demo then has a
# folder of its own, and always when it runs on a display of its own.
if [[ -n "$screenshot" || -z "${XDG_RUNTIME_DIR:-}" ]]; then
  runtime="$(mktemp -d "${TMPDIR:-/tmp}/qmv-demo-runtime.XXXXXX")"
  chmod 0700 "$runtime"
  export XDG_RUNTIME_DIR="$runtime"
fi

# The History window has thirty days of the same three devices to show: a
# made-up month up to yesterday (written once), then what this run records.
QT_QPA_PLATFORM=offscreen "$build/tests/history_window/history_window_demo" --seed --folder "$demo" --days 30 \
  --last "$(date -d yesterday +%F)" >/dev/null

if [[ -n "$screenshot" ]]; then
  if [[ -n "$display" ]]; then
    Xvfb "$display" -screen 0 1100x700x24 -nolisten tcp >"$demo/xvfb.out" 2>&1 &
    xvfb=$!
  else
    # Xvfb takes a free display itself and says which: no other run on
    # this machine can take the same one in between.
    rm -f "$demo/xvfb.display"
    exec 3>"$demo/xvfb.display"
    Xvfb -displayfd 3 -screen 0 1100x700x24 -nolisten tcp >"$demo/xvfb.out" 2>&1 &
    xvfb=$!
    exec 3>&-
    for _ in $(seq 100); do [[ -s "$demo/xvfb.display" ]] && break; sleep 0.1; done
    [[ -s "$demo/xvfb.display" ]] || fail "Xvfb did not start; see $demo/xvfb.out"
    display=":$(head -n1 "$demo/xvfb.display")"
  fi
  export DISPLAY="$display"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not start on $display; see $demo/xvfb.out"
fi

bus="$demo/bus"
"$build/sim/qmv_sim" --link "$bus" --stations 1,2,3 --day-speed 120 >"$demo/qmv_sim.out" 2>&1 &
sim=$!
for _ in $(seq 50); do [[ -e "$bus" ]] && break; sleep 0.1; done
[[ -e "$bus" ]] || fail "qmv_sim did not start; see $demo/qmv_sim.out"

if [[ -z "$screenshot" ]]; then
  "$program" --com 1="$bus" "${lang[@]}"
  exit 0
fi

# On Xvfb whatever platform the caller's environment names (a test run's
# offscreen one would leave the screen black).
QT_QPA_PLATFORM=xcb "$program" --com 1="$bus" "${lang[@]}" >"$demo/qmv_user.out" 2>&1 &
app=$!

# Whether the program still runs; when not, why, and no picture.
still_running() {
  kill -0 "$app" 2>/dev/null && return 0
  local status=0
  wait "$app" 2>/dev/null || status=$?
  app=""
  {
    echo "demo.sh: the program is not running $1 (it ended with exit status $status): no screenshot written"
    if [[ -s "$demo/qmv_user.out" ]]; then
      echo "Its last output ($demo/qmv_user.out):"
      tail -n 5 "$demo/qmv_user.out" | sed 's/^/  /'
    fi
  } >&2
  exit 1
}

# The port dialog comes first: accept COM1, which leads to the simulator.
# Its title names the program in every language.
port_dialog=""
for _ in $(seq 50); do
  port_dialog="$(xdotool search --onlyvisible --name 'QMV_USER' 2>/dev/null | head -1)" && [[ -n "$port_dialog" ]] && break
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
still_running "at its start"
# Without a window manager nothing gives the dialog the focus: give it.
sleep 0.5
[[ -n "$port_dialog" ]] && xdotool windowfocus --sync "$port_dialog" 2>/dev/null || true
xdotool key Return
sleep "$seconds"

still_running "before the screenshot"
picture="$demo/screenshot.partial.png"
rm -f "$picture"
import -window root "$picture" || fail "import could not take the screenshot: no screenshot written"
still_running "after the screenshot"
# A blank screen is one colour (Xvfb's black root, nothing drawn on it);
# the main window has hundreds.
colours="$(identify -format '%k' "$picture")"
if ((colours < 16)); then
  fail "the screenshot is blank ($colours colours): nothing was drawn; no screenshot written"
fi
mv -f "$picture" "$screenshot"
echo "screenshot written to $screenshot ($colours colours)"
