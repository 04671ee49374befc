#!/usr/bin/env bash
# Installs every Debian 12 package the project needs to build, test, fuzz,
# run the demo, take screenshots, and build and check the Debian package. Safe
# to run again: it only installs what is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-14-dev llvm   # fuzz targets (libFuzzer); llvm-symbolizer for sanitizer reports
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-svg-dev
  qt6-tools-dev qt6-l10n-tools qt6-translations-l10n   # lupdate/lrelease and their CMake functions; Qt's own Chinese texts
  libqt6sql6-sqlite qt6-charts-dev libqt6opengl6-dev   # the history: its SQLite file and its plots (Charts needs OpenGL's CMake files)
  python3   # tests read the exported CSV back with its csv module
  unixodbc-dev libsqliteodbc
  mbpoll
  socat   # an RS485 gateway in front of the simulator, for tests and bench/tcp_polling.sh
  libmosquitto-dev mosquitto mosquitto-clients   # qmv_monitor publishes through libmosquitto; tests start a broker and read it
  systemd   # systemd-analyze checks qmv_monitor's unit file
  xvfb xauth x11-utils imagemagick xdotool
  fonts-dejavu-core fonts-wqy-microhei
  file desktop-file-utils appstream lintian man-db   # the package and its checks (cpack finds the programs with file)
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
