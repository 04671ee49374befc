#!/usr/bin/env bash
# The transfer dialog reading 40 registers (identification sent twice, then
# 40 single-register reads) from a simulated inverter whose replies come at
# 9600 baud 8N1 timing (qmv_sim --pace), against what the line allows for
# the same bytes.
#
#   bash bench/transfer_40_registers.sh [--runs N] [--delay MS] [--unpaced]
#       (default 15 runs, no device delay, replies paced)
#
# --unpaced lets the simulator answer at once: what is left is the cost of
# the pseudo-terminal and the two event loops per exchange.
#
# Two times per run, medians reported:
#   exchange  from the first identification request to the last reply, from
#             the simulator's request log (its monotonic clock): the part the
#             line bounds;
#   dialog    the dialog's whole run as the program saw it, with its 200 ms
#             first tick and window set-up.
# Limits at 10 bit times a byte (1.0417 ms):
#   replies   2 x 43 + 40 x 7 = 366 bytes, 381.25 ms: the pseudo-terminal
#             carries the requests at once, so this is the simulated line's
#             floor; the goal is the exchange within 10% of it plus the
#             device delay on each of the 42 replies;
#   line      requests too, 2 x 7 + 40 x 8 more bytes, 700 in all, 729.17 ms:
#             what a real half-duplex RS485 line needs at least.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QMV_BUILD_DIR:-$root/build}"
runs=15
delay=0
pace=(--pace all)
while (($#)); do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --delay) delay="$2"; shift 2 ;;
    --unpaced) pace=(); shift ;;
    *) echo "usage: $0 [--runs N] [--delay MS] [--unpaced]" >&2; exit 2 ;;
  esac
done

cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --parallel 2 --target transfer_40_registers qmv_sim >/dev/null

work="$(mktemp -d)"
sim_pid=""
cleanup() {
  if [[ -n "$sim_pid" ]]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

sim_args=(--link "$work/bus" --stations 1 "${pace[@]}" --log "$work/requests.log")
((delay > 0)) && sim_args+=(--delay "all:$delay")
"$build/sim/qmv_sim" "${sim_args[@]}" >/dev/null 2>&1 &
sim_pid=$!
for _ in $(seq 50); do [[ -e "$work/bus" ]] && break; sleep 0.1; done

"$build/bench/transfer_40_registers/transfer_40_registers" --link "$work/bus" --runs "$runs" >"$work/dialog_ms"

median() { sort -n | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# A run begins with an identification request that follows a read (or opens
# the log); its exchange ends with the reply to its last read, 7 bytes after
# that request.
awk -v byte_ms=1.0416667 -v delay="$delay" '
  {
    t = $1 * 1000
    f = ""; ok = 0
    for (i = 2; i <= NF; ++i) {
      if ($i ~ /^function=/) f = substr($i, 10)
      if ($i == "answered=yes") ok = 1
    }
    if (f == 43 && prev != 43) { if (n) emit(); first = t; n = 0; bad = 0 }
    last = t; ++n; if (!ok) bad = 1; prev = f
  }
  function emit() {
    if (n != 42 || bad) { printf "run with %d requests%s\n", n, bad ? ", some unanswered" : "" > "/dev/stderr"; exit 1 }
    printf "%.3f\n", last - first + delay + 7 * byte_ms
  }
  END { if (n) emit() }' "$work/requests.log" >"$work/exchange_ms"

count=$(wc -l <"$work/exchange_ms")
exchange=$(median <"$work/exchange_ms")
dialog=$(median <"$work/dialog_ms")
awk -v n="$count" -v ex="$exchange" -v dl="$dialog" -v delay="$delay" -v paced="${#pace[@]}" '
  BEGIN {
    byte = 10 / 9600 * 1000
    replies = (2 * 43 + 40 * 7) * byte
    line = (2 * (7 + 43) + 40 * (8 + 7)) * byte
    floor = replies + 42 * delay
    printf "runs: %d, device delay %d ms a reply, replies %s\n", n, delay, paced ? "paced at 9600 8N1" : "unpaced"
    printf "dialog, start to end (200 ms first tick included): median %.1f ms\n", dl
    if (!paced) {
      # No line time: the last reply is in at once.
      ex -= 7 * byte
      printf "exchange, first request to last reply: median %.1f ms, %.2f ms an exchange\n", ex, ex / 42
      exit
    }
    printf "exchange, first request to last reply: median %.1f ms\n", ex
    printf "limit, reply bytes at 9600 8N1 (366 bytes) + device delay: %.1f ms; exchange is %.1f%% above it\n", floor, 100 * (ex - floor) / floor
    printf "limit, all bytes on a half-duplex line (700 bytes): %.1f ms\n", line
  }'
