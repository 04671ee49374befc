#!/usr/bin/env bash
# The History window on a demo store of 8 devices with 30 days of 10 s
# samples: from setDay() to the day's two charts painted, and to the
# thirty days of energy painted, as medians over runs of different days,
# against the goals (a day under 100 ms, the energy under 200 ms); beside
# each, the store's reads alone. See bench/history_window.cpp.
#
#   bash bench/history_window.sh [--runs N] [--devices N] [--store FILE] [--xvfb]
#       (default 11 runs of each, 8 devices, a store written anew)
#
# The window is drawn on Qt's offscreen platform: it paints with the same
# raster engine into the same kind of image as a desktop's window does, and
# only the last copy to the screen is missing, which is the same for any
# content and small beside the drawing (--xvfb runs it under Xvfb instead,
# to compare). The store takes a minute or so to write; --store FILE keeps
# it for the next run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QMV_BUILD_DIR:-$root/build}"
args=()
xvfb=0
while (($#)); do
  case "$1" in
    --runs|--devices|--store) args+=("$1" "$2"); shift 2 ;;
    --xvfb) xvfb=1; shift ;;
    *) echo "usage: $0 [--runs N] [--devices N] [--store FILE] [--xvfb]" >&2; exit 2 ;;
  esac
done

cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --parallel 2 --target history_window >/dev/null

if ((xvfb)); then
  xvfb_pid=""
  cleanup() { if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi; }
  trap cleanup EXIT
  n=90
  while [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]]; do n=$((n + 1)); done
  export DISPLAY=":$n"
  Xvfb "$DISPLAY" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  QT_QPA_PLATFORM=xcb "$build/bench/history_window" "${args[@]}"
else
  QT_QPA_PLATFORM=offscreen "$build/bench/history_window" "${args[@]}"
fi
