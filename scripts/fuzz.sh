#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) in build-fuzz and
# runs each for a bounded time on a copy of its corpus, so that the tree is
# never changed. A failed property, a crash or a sanitizer report fails the
# run; the input is left under build-fuzz/fuzz-findings/<target>/ and printed
# as base64, to be kept as fuzz/corpus/<target>/regress-<what>. See
# fuzz/README.md.
#
#   QMV_FUZZ_SECONDS   seconds per target (60)
#   QMV_FUZZ_TARGETS   which targets (link_reply config_codec config_loader)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QMV_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${QMV_FUZZ_SECONDS:-60}"
read -r -a targets <<< "${QMV_FUZZ_TARGETS:-link_reply config_codec config_loader}"

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DQMV_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++
cmake --build "$build" --target fuzz_all --parallel "$(nproc)"

# Scratch on tmpfs where there is one: the loader target saves files, and
# every save is synced to disk.
scratch_base="${TMPDIR:-/tmp}"
if [[ -d /dev/shm && -w /dev/shm ]]; then scratch_base=/dev/shm; fi
scratch="$(mktemp -d "$scratch_base/qmv-fuzz.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
findings="$build/fuzz-findings"

export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

passed=0
failed=()
for target in "${targets[@]}"; do
  corpus="$scratch/corpus/$target"
  rm -rf "$findings/$target"
  mkdir -p "$corpus" "$findings/$target" "$scratch/tmp/$target"
  cp "$root/fuzz/corpus/$target/"* "$corpus/"
  log="$build/fuzz-$target.log"
  echo "--- fuzz_$target: $seconds s on $(ls "$corpus" | wc -l) corpus inputs"
  start=$SECONDS
  if TMPDIR="$scratch/tmp/$target" "$build/fuzz/fuzz_$target" \
      -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
      -dict="$root/fuzz/$target.dict" \
      -artifact_prefix="$findings/$target/" \
      "$corpus" > "$log" 2>&1; then
    passed=$((passed + 1))
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    grown=$(ls "$corpus" | wc -l)
    echo "    passed in $((SECONDS - start)) s: $runs inputs ($speed/s), corpus grew to $grown"
  else
    failed+=("$target")
    echo "    FAILED after $((SECONDS - start)) s; the end of $log:"
    tail -n 60 "$log" | sed 's/^/    /'
    for finding in "$findings/$target"/*; do
      [[ -f "$finding" ]] || continue
      echo "    input $finding, base64:"
      base64 -w 76 "$finding" | head -n 40 | sed 's/^/      /'
    done
  fi
done

echo "fuzz: ${passed} passed, ${#failed[@]} failed"
if ((${#failed[@]})); then
  echo "failed: ${failed[*]}"
  exit 1
fi
