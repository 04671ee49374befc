#!/usr/bin/env bash
# What two builds put on the wire, side by side: the main window polling one
# simulated inverter under Xvfb, and the multi-site overview sweeping
# several, each run alone against qmv_sim with its request log. For each
# window it prints whether the two sequences of requests (station, function,
# register, count) are the same, the first place they part, and the median
# interval between requests.
#
#   bash bench/request_logs.sh [--seconds N] OLD_BUILD [NEW_BUILD]
#       (default 10 s; NEW_BUILD defaults to this checkout's build)
#
# OLD_BUILD is a build folder of another checkout (git worktree add ... REV;
# cmake -S ... -B OLD_BUILD; ninja -C OLD_BUILD qmv_user qmv_sim overview_sweep).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds=10
while (($#)); do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    -*) echo "usage: $0 [--seconds N] OLD_BUILD [NEW_BUILD]" >&2; exit 2 ;;
    *) break ;;
  esac
done
(($# >= 1)) || { echo "usage: $0 [--seconds N] OLD_BUILD [NEW_BUILD]" >&2; exit 2; }
old="$(cd "$1" && pwd)"
new="$(cd "${2:-$root/build}" && pwd)"

source "$root/bench/common.sh"

export DISPLAY=":$(free_display 90)"
Xvfb "$DISPLAY" -screen 0 1100x700x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

start_sim() { # folder stations
  "$2/sim/qmv_sim" --link "$1/bus" --stations "$3" --pace all --log "$1/requests.log" >/dev/null 2>&1 &
  sim=$!
  for _ in $(seq 50); do [[ -e "$1/bus" ]] && break; sleep 0.1; done
}

main_window() { # build folder
  local dir="$work/$2-main"
  mkdir -p "$dir"
  start_sim "$dir" "$1" 1
  (cd "$dir" && exec "$1/src/app/qmv_user" --com 1="$dir/bus" >/dev/null 2>&1) &
  local app=$!
  for _ in $(seq 50); do xdotool search --name 'About QMV_USER' >/dev/null 2>&1 && break; sleep 0.1; done
  xdotool key Return
  sleep "$seconds"
  kill "$app" "$sim"; wait "$app" "$sim" 2>/dev/null || true
}

overview() { # build folder
  local dir="$work/$2-overview"
  mkdir -p "$dir"
  start_sim "$dir" "$1" 1,2,3,4
  "$1/bench/overview_sweep/overview_sweep" --link "$dir/bus" --stations 4 --seconds "$seconds" >/dev/null
  kill "$sim"; wait "$sim" 2>/dev/null || true
}

# The requests alone, one a line, and the intervals' median in ms.
requests() { sed -E 's/^[0-9.]+ //; s/ values=[^ ]*//; s/ answered=[^ ]*//' "$1"; }
median_interval() {
  awk 'NR > 1 {printf "%.3f\n", ($1 - prev) * 1000} {prev = $1}' "$1" | sort -n |
    awk '{v[NR] = $1} END {print NR ? v[int(NR / 2) + 1] : "-"}'
}

compare() { # window
  local a="$work/old-$1/requests.log" b="$work/new-$1/requests.log"
  requests "$a" >"$work/a"
  requests "$b" >"$work/b"
  local na nb common first
  na=$(wc -l <"$work/a")
  nb=$(wc -l <"$work/b")
  common=$((na < nb ? na : nb))
  first=$(paste -d'|' <(head -n "$common" "$work/a") <(head -n "$common" "$work/b") |
    awk -F'|' '$1 != $2 {print NR; exit}')
  echo "$1: old $na requests (median interval $(median_interval "$a") ms)," \
    "new $nb requests (median interval $(median_interval "$b") ms)"
  if [[ -z "$first" ]]; then
    echo "  the same requests in the same order over the first $common"
  else
    echo "  first difference at request $first:"
    echo "    old: $(sed -n "${first}p" "$work/a")"
    echo "    new: $(sed -n "${first}p" "$work/b")"
  fi
}

main_window "$old" old
main_window "$new" new
compare main
if [[ -x "$old/bench/overview_sweep/overview_sweep" && -x "$new/bench/overview_sweep/overview_sweep" ]]; then
  overview "$old" old
  overview "$new" new
  compare overview
fi
