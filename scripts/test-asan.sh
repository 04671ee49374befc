#!/usr/bin/env bash
# The whole test suite again, built with AddressSanitizer (leaks included) and
# UndefinedBehaviorSanitizer in a build folder of its own (build-asan). Any
# report fails the test that made it. Qt itself is not instrumented, and no
# leak is reported from inside it today; should one come that the project
# cannot fix, suppress that one alone (LSAN_OPTIONS=suppressions=FILE, each
# entry with its reason), never leak checking as a whole.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QMV_ASAN_BUILD_DIR:-$root/build-asan}"

bash "$root/scripts/install-deps.sh"
# Warnings are errors in the normal build, from the same sources. Not here:
# GCC's flow analysis runs on the instrumented code and reports accesses the
# instrumentation made up (-Warray-bounds on QByteArray's shared empty buffer,
# for one), which no change to the source silences.
cmake -S "$root" -B "$build" -G Ninja -DQMV_SANITIZE=ON -DQMV_WERROR=OFF
cmake --build "$build" --parallel "$(nproc)"

export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
cd "$build"
# The install checks test the package, not memory: they run in the normal
# build only. So does the chart's ODBC test: unixODBC loads the SQLite driver
# with dlopen and unloads it again, and the driver's own allocations are then
# reported as leaks from an unknown module, which no suppression can name.
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 600 -E '^(install_|tst_chart_database$)'

