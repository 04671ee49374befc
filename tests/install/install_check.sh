#!/usr/bin/env bash
# The program installed like any desktop program, checked from the outside.
#
#   install_check.sh files   BUILD APP_ID   install into a temporary DESTDIR:
#                                           the files expected and no others,
#                                           icons at their sizes, the desktop
#                                           entry, metainfo and manual pages
#                                           valid and pointing at each other
#   install_check.sh package BUILD APP_ID   the Debian package: its fields and
#                                           dependencies, the same files as the
#                                           DESTDIR install, lintian without
#                                           errors, apt able to install it
#   install_check.sh start   BUILD APP_ID   the installed program, started the
#                                           way its desktop entry starts it,
#                                           under Xvfb on the simulator: it
#                                           polls, and keeps QMV_USE.INI in the
#                                           user's data folder
set -euo pipefail
mode="$1"
build="$(cd "$2" && pwd)"
app_id="$3"

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# What an install under /usr holds, sorted.
expected_files() {
  {
    echo usr/bin/qmv_user
    echo usr/bin/qmv_sim
    echo "usr/share/applications/$app_id.desktop"
    echo "usr/share/metainfo/$app_id.metainfo.xml"
    for side in 16 24 32 48 64 128 256; do
      echo "usr/share/icons/hicolor/${side}x${side}/apps/qmv_user.png"
    done
    echo usr/share/icons/hicolor/scalable/apps/qmv_user.svg
    echo usr/share/man/man1/qmv_user.1.gz
    echo usr/share/man/man1/qmv_sim.1.gz
    echo usr/share/doc/qmv-user/copyright
    echo usr/share/doc/qmv-user/changelog.gz
  } | sort
}

# Installs the build into $work/root as a package manager would, under /usr.
stage() {
  DESTDIR="$work/root" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "cmake --install"; }
  root="$work/root"
}

check_files() {
  stage
  (cd "$root" && find . -type f -printf '%P\n' | sort) >"$work/installed"
  expected_files >"$work/expected"
  diff -u "$work/expected" "$work/installed" || fail "installed files differ from the expected ones (- expected, + installed)"

  for program in qmv_user qmv_sim; do
    [[ -x "$root/usr/bin/$program" ]] || fail "$program is not executable"
  done

  # Each PNG in the folder of its size.
  for side in 16 24 32 48 64 128 256; do
    png="$root/usr/share/icons/hicolor/${side}x${side}/apps/qmv_user.png"
    got="$(identify -format '%wx%h' "$png")"
    [[ "$got" == "${side}x${side}" ]] || fail "${side}x${side} icon is $got"
  done

  desktop="$root/usr/share/applications/$app_id.desktop"
  desktop-file-validate "$desktop" || fail "desktop-file-validate"
  # The entry starts an installed program, with the icon installed.
  exec_program="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")"
  [[ -x "$root/usr/bin/$exec_program" ]] || fail "Exec= starts $exec_program, which is not installed"
  grep -q -- '^Exec=qmv_user --data-folder$' "$desktop" || fail "Exec= does not start the program in the data folder"
  icon="$(sed -n 's/^Icon=//p' "$desktop")"
  [[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ]] || fail "Icon=$icon is not installed"

  # The metainfo on its own, then with the tree it describes: its launchable
  # must be the installed desktop entry, whose icon must be there.
  appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" || fail "appstreamcli validate"
  appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree"

  for page in qmv_user qmv_sim; do
    warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
      "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)"
    [[ -z "$warnings" ]] || fail "man page $page: $warnings"
  done
  echo "installed files, desktop entry, metainfo, icons and manual pages are as expected"
}

check_package() {
  stage
  (cd "$root" && find . -type f -printf '%P\n' | sort) >"$work/installed"

  # The package is made in a folder of its own, never in the build tree.
  (cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log" >&2; fail "cpack"; }
  debs=("$work/package"/*.deb)
  [[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || fail "cpack made no single .deb: ${debs[*]}"
  deb="${debs[0]}"

  dpkg-deb --info "$deb" | tee "$work/info"
  field() { dpkg-deb --field "$deb" "$1"; }
  [[ "$(field Package)" == qmv-user ]] || fail "Package: $(field Package)"
  [[ "$(field Architecture)" == "$(dpkg --print-architecture)" ]] || fail "Architecture: $(field Architecture)"
  [[ "$(field Maintainer)" == *"<"*@*">" ]] || fail "Maintainer: $(field Maintainer)"
  [[ -n "$(field Description | sed 1d)" ]] || fail "no long description"
  depends="$(field Depends)"
  # Computed from the programs' shared libraries, with versions.
  for library in libc6 libqt6core6 libqt6gui6 libqt6network6 libqt6widgets6 libqt6serialport6 libqt6svg6; do
    grep -Eq "(^|, )$library \(>= [^)]+\)" <<<"$depends" || fail "Depends lacks $library: $depends"
  done
  [[ "$(field Recommends)" == *fonts-wqy-microhei* ]] || fail "Recommends: $(field Recommends)"

  # The same files as the DESTDIR install, owned by root.
  dpkg-deb --contents "$deb" | tee "$work/contents"
  awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' "$work/contents" | sort >"$work/packaged"
  diff -u "$work/installed" "$work/packaged" || fail "the package holds other files than the install (- install, + package)"
  awk '$2 != "root/root" { bad = 1; print } END { exit bad }' "$work/contents" || fail "files not owned by root"

  lintian --fail-on error --display-level '>=warning' "$deb" || fail "lintian reports errors"

  # apt could install it here: every dependency is a package it knows.
  apt-get install --simulate --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt-get cannot install the package"; }
  grep -q '^Inst qmv-user ' "$work/apt.log" || { cat "$work/apt.log" >&2; fail "apt-get would not install qmv-user"; }
  echo "package $(basename "$deb") is as expected"
}

check_start() {
  stage
  desktop="$root/usr/share/applications/$app_id.desktop"
  home="$work/home"
  mkdir -p "$home" "$work/runtime" "$work/elsewhere"
  chmod 700 "$work/runtime"
  # A user of their own: the single-instance lock and the data folder are
  # theirs, so nothing else running on this machine is disturbed.
  export HOME="$home" XDG_RUNTIME_DIR="$work/runtime"
  unset XDG_DATA_HOME QT_QPA_PLATFORM
  data_folder="$home/.local/share/QMV_USER"

  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1100x700x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  exec 3>&-
  for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
  [[ -s "$work/display" ]] || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
  export DISPLAY=":$(head -n1 "$work/display")"

  bus="$work/bus"
  "$root/usr/bin/qmv_sim" --link "$bus" --stations 1 --log "$work/requests.log" >"$work/sim.out" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [[ -e "$bus" ]] && break; sleep 0.1; done
  [[ -e "$bus" ]] || { cat "$work/sim.out" >&2; fail "qmv_sim did not start"; }

  # The desktop entry's command line, found on the installed PATH, from a
  # folder that is not the data folder; --com only leads COM1 to the
  # simulator.
  read -r -a command <<<"$(sed -n 's/^Exec=//p' "$desktop")"
  [[ ! -e "$data_folder" ]] || fail "the data folder exists before the first start"
  (cd "$work/elsewhere" && PATH="$root/usr/bin:$PATH" exec "${command[@]}" --com 1="$bus") >"$work/app.out" 2>&1 &
  app=$!
  pids+=("$app")

  # The port dialog comes first: accept COM1.
  for _ in $(seq 150); do
    xdotool search --name 'About QMV_USER' >/dev/null 2>&1 && break
    kill -0 "$app" 2>/dev/null || { cat "$work/app.out" >&2; fail "the program ended at start"; }
    sleep 0.1
  done
  xdotool search --name 'About QMV_USER' >/dev/null 2>&1 || fail "no port dialog"
  xdotool key Return

  # Polling: reads from station 1, answered, one after another.
  polls=0
  for _ in $(seq 150); do
    polls="$(grep -c 'station=1 function=3 .*answered=yes' "$work/requests.log" || true)"
    ((polls >= 10)) && break
    sleep 0.1
  done
  ((polls >= 10)) || { cat "$work/requests.log" "$work/app.out" >&2; fail "the program polled $polls times"; }
  kill -0 "$app" 2>/dev/null || fail "the program ended while polling"

  [[ -f "$data_folder/QMV_USE.INI" ]] || fail "no QMV_USE.INI in $data_folder"
  [[ ! -e "$work/elsewhere/QMV_USE.INI" ]] || fail "QMV_USE.INI was written where the program was started"
  echo "the installed program started from its desktop entry and polled $polls times; QMV_USE.INI is in $data_folder"
}

case "$mode" in
  files) check_files ;;
  package) check_package ;;
  start) check_start ;;
  *) fail "unknown mode $mode" ;;
esac
