#!/usr/bin/env bash
# The history file's size against the data it holds (bench/history_space.cpp):
# a year of 8 devices at 10 s with the store's hourly maintenance; the same
# year kept raw and then folded at once when RawDays is set back to 31;
# and how long the one conversion of a file of the older layout takes.
# Each as the file (with its log) against its pages in use, per
# device-year; the goal is a file within 1.2 times its data.
#
#   bash bench/history_space.sh [--devices N] [--days N] [--interval S] [--parts LIST]
#       (default 8 devices, 365 days, 10 s, hourly,lowered,conversion)
#
# The whole year writes some 50 million samples into files in a temporary
# folder (up to 2 GB at once): some ten minutes on one core.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QMV_BUILD_DIR:-$root/build}"
args=()
while (($#)); do
  case "$1" in
    --devices|--days|--interval|--parts) args+=("$1" "$2"); shift 2 ;;
    *) echo "usage: $0 [--devices N] [--days N] [--interval S] [--parts hourly,lowered,conversion]" >&2; exit 2 ;;
  esac
done

cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --parallel 2 --target history_space >/dev/null
"$build/bench/history_space" "${args[@]}"
