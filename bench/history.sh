#!/usr/bin/env bash
# The history store: what a sample costs to insert, how large a device-year
# makes the file with retention running (and would with the first version's
# minute rows), and how long the History window's reads take (a day of one
# quantity, of one device and of 8; 30 days of daily energy for 8 devices
# from the days the writer keeps, and from the rows alone); then what
# recording costs the running program (bench/recorder_cpu.sh: the main
# window recording beside the main window alone, in pairs) and what the
# History window takes to draw (bench/history_window.sh), unless
# --store-only.
#
#   bash bench/history.sh [--year-days N] [--runs N] [--store-only]
#       (default a whole year, 15 runs of each read)
#
# It writes some 3.5 million samples into files in a temporary folder: a
# minute or two on two cores. Times are medians; see bench/history_store.cpp.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QMV_BUILD_DIR:-$root/build}"
args=()
store_only=""
while (($#)); do
  case "$1" in
    --year-days|--runs) args+=("$1" "$2"); shift 2 ;;
    --store-only) store_only=yes; shift ;;
    *) echo "usage: $0 [--year-days N] [--runs N] [--store-only]" >&2; exit 2 ;;
  esac
done

cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --parallel 2 --target history_store >/dev/null
"$build/bench/history_store" "${args[@]}"
[[ -n $store_only ]] && exit 0
echo
bash "$root/bench/recorder_cpu.sh"
if [[ -f $root/bench/history_window.sh ]]; then
  echo
  bash "$root/bench/history_window.sh"
fi
