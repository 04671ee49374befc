#!/usr/bin/env bash
# scripts/demo.sh checked from the outside, on what is built in BUILD:
#
#   demo_check.sh help       BUILD   --help answers with status 0 and names
#                                    every option and variable, each of which
#                                    the README explains too
#   demo_check.sh screenshot BUILD   the program on the simulator under
#                                    Xvfb: a picture of the window, and a run
#                                    that ends without a word from X11
#   demo_check.sh exits      BUILD   a program that ends at once: status 1,
#                                    no picture, and not a word of one
#   demo_check.sh blank      BUILD   a program that runs but draws nothing:
#                                    the same
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
mode="$1"
build="$(cd "$2" && pwd)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Runs the demo on the built programs, in a folder of its own; its output in
# $work/out, its status in $status.
demo() {
  status=0
  QMV_BUILD_DIR="$build" QMV_DEMO_DIR="$work/demo" bash "$root/scripts/demo.sh" --no-build "$@" \
    >"$work/out" 2>&1 || status=$?
}

# A failed run: status 1, a reason given, no file and no claim of one.
refused() {
  local reason="$1"
  [[ "$status" == 1 ]] || { cat "$work/out" >&2; fail "status $status, not 1"; }
  [[ ! -e "$work/shot.png" ]] || fail "a screenshot was written"
  ! grep -q "screenshot written to" "$work/out" || { cat "$work/out" >&2; fail "the demo claims a screenshot"; }
  grep -q "$reason" "$work/out" || { cat "$work/out" >&2; fail "no word of \"$reason\""; }
}

case "$mode" in
  help)
    status=0
    bash "$root/scripts/demo.sh" --help >"$work/out" 2>&1 || status=$?
    [[ "$status" == 0 ]] || { cat "$work/out" >&2; fail "--help ended with status $status"; }
    for word in --screenshot --seconds --display --lang --no-build --help QMV_DEMO_DIR QMV_BUILD_DIR QMV_DEMO_PROGRAM; do
      grep -q -- "$word" "$work/out" || fail "--help does not name $word"
      # Every option and variable of the demo is explained in the README's
      # quick start as well.
      grep -q -- "$word" <(sed -n '/^## Quick start/,/^## /p' "$root/README.md") ||
        fail "the README's quick start does not name $word"
    done
    status=0
    bash "$root/scripts/demo.sh" --colour >"$work/out" 2>&1 || status=$?
    [[ "$status" == 2 ]] || fail "an unknown option ended with status $status, not 2"
    grep -q -- "--colour" "$work/out" || fail "the unknown option is not named"
    ;;
  screenshot)
    demo --screenshot "$work/shot.png" --seconds 2
    [[ "$status" == 0 ]] || { cat "$work/out" >&2; fail "status $status"; }
    [[ -s "$work/shot.png" ]] || fail "no screenshot"
    colours="$(identify -format '%k' "$work/shot.png")"
    ((colours > 1000)) || fail "the screenshot has $colours colours: not the main window"
    ! grep -qi "X11 connection" "$work/out" "$work/demo/qmv_user.out" ||
      fail "the program saw its display go: $(grep -hi 'X11 connection' "$work/out" "$work/demo/qmv_user.out")"
    ;;
  exits)
    QMV_DEMO_PROGRAM=true demo --screenshot "$work/shot.png" --seconds 2
    refused "the program is not running"
    ;;
  blank)
    printf '#!/bin/sh\nexec sleep 300\n' >"$work/draws-nothing"
    chmod +x "$work/draws-nothing"
    QMV_DEMO_PROGRAM="$work/draws-nothing" demo --screenshot "$work/shot.png" --seconds 1
    refused "the screenshot is blank"
    ;;
  *)
    fail "unknown mode $mode"
    ;;
esac
echo "ok: demo $mode"
