#!/usr/bin/env bash
# Installs what is missing, builds the three programs and what goes with them
# (desktop entry, icons, metainfo, manual pages) and makes the Debian package
# in the build folder. Install it with
#   sudo apt install ./build/qmv-user_*.deb
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QMV_BUILD_DIR:-$root/build}"

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target qmv_user qmv_sim qmv_monitor qmv_install_files
cd "$build"
cpack -G DEB
