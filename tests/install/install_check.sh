#!/usr/bin/env bash
# The program installed like any desktop program, checked from the outside.
#
#   install_check.sh files   BUILD APP_ID   install into a temporary DESTDIR:
#                                           the files expected and no others,
#                                           icons at their sizes, the desktop
#                                           entry, metainfo and manual pages
#                                           valid and pointing at each other,
#                                           the service's unit verified and its
#                                           program starting without a display,
#                                           the licence stated, the Chinese
#                                           texts, the screenshot and the
#                                           contact the same everywhere
#   install_check.sh package BUILD APP_ID   the Debian package: its fields and
#                                           dependencies, the same files as the
#                                           DESTDIR install, lintian without
#                                           errors, its pedantic run without a
#                                           note on hardening, and installable
#                                           as below
#   install_check.sh installable DEB        DEB can be put on this system,
#                                           whatever of it is installed
#                                           already: apt resolves its
#                                           dependencies as if it were absent,
#                                           and installs it over what is here
#                                           (nothing, or a version to upgrade,
#                                           reinstall or downgrade) removing no
#                                           other package; dpkg unpacks it over
#                                           that without taking a file of
#                                           another package's
#   install_check.sh start   BUILD APP_ID   the installed program, started the
#                                           way its desktop entry starts it,
#                                           under Xvfb on the simulator: it
#                                           polls, and keeps QMV_USE.INI in the
#                                           user's data folder
#
# The system is the dpkg database in QMV_DPKG_ADMINDIR (/var/lib/dpkg when
# unset): apt only reads it, and dpkg works on a copy of it.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/package_database.sh"
mode="$1"
if [[ "$mode" == installable ]]; then
  deb="$(realpath "$2")"
else
  build="$(cd "$2" && pwd)"
  app_id="$3"
fi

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
    echo usr/bin/qmv_monitor
    echo usr/lib/systemd/system/qmv-monitor.service
    echo "usr/share/applications/$app_id.desktop"
    echo "usr/share/metainfo/$app_id.metainfo.xml"
    for side in 16 24 32 48 64 128 256; do
      echo "usr/share/icons/hicolor/${side}x${side}/apps/qmv_user.png"
    done
    echo usr/share/icons/hicolor/scalable/apps/qmv_user.svg
    echo usr/share/man/man1/qmv_user.1.gz
    echo usr/share/man/man1/qmv_sim.1.gz
    echo usr/share/man/man1/qmv_monitor.1.gz
    echo usr/share/doc/qmv-user/copyright
    echo usr/share/doc/qmv-user/changelog.gz
    echo usr/share/qmv-user/screenshots/main-window.png
    echo usr/share/lintian/overrides/qmv-user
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

  for program in qmv_user qmv_sim qmv_monitor; do
    [[ -x "$root/usr/bin/$program" ]] || fail "$program is not executable"
  done

  # The service starts where there is no display, and links no window.
  (unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM; "$root/usr/bin/qmv_monitor" --help >"$work/monitor-help.txt" 2>&1) ||
    { cat "$work/monitor-help.txt" >&2; fail "qmv_monitor --help failed without a display"; }
  if ldd "$root/usr/bin/qmv_monitor" | grep -Eq 'libQt6(Gui|Widgets)'; then
    fail "qmv_monitor links a window library"
  fi
  # The unit starts the installed program, with the manual page installed
  # for its Documentation=.
  unit="$root/usr/lib/systemd/system/qmv-monitor.service"
  grep -qx 'ExecStart=qmv_monitor' "$unit" || fail "the unit does not start qmv_monitor"
  gunzip -c "$root/usr/share/man/man1/qmv_monitor.1.gz" >"$work/qmv_monitor.1"
  bash "$here/monitor_unit_check.sh" "$unit" "$root/usr/bin/qmv_monitor" "$work/qmv_monitor.1" ||
    fail "the installed unit file"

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

  # In Chinese too: the entry's name and comment, the metainfo's name,
  # summary and description.
  for key in 'Name\[zh_CN\]' 'GenericName\[zh_CN\]' 'Comment\[zh_CN\]'; do
    grep -Eq "^$key=.+" "$desktop" || fail "the desktop entry has no $key"
  done
  metainfo="$root/usr/share/metainfo/$app_id.metainfo.xml"
  for element in name summary p li caption; do
    grep -Eq "<$element xml:lang=\"zh_CN\">" "$metainfo" || fail "the metainfo has no <$element> in Chinese"
  done
  # The id is the project's own, not a placeholder.
  [[ "$app_id" != example.* && "$app_id" != *.example.* ]] || fail "the application id $app_id is a placeholder"
  # The screenshot: its address names the picture the package carries, at
  # the size it says, under the project's homepage.
  homepage="$(sed -n 's|.*<url type="homepage">\(.*\)</url>.*|\1|p' "$metainfo")"
  [[ "$homepage" == https://* ]] || fail "the metainfo's homepage is $homepage"
  image="$(sed -n 's|.*<image type="source" width="\([0-9]*\)" height="\([0-9]*\)">\(.*\)</image>.*|\1x\2 \3|p' "$metainfo")"
  read -r image_size image_url <<<"$image"
  [[ "$image_url" == "$homepage"screenshots/* ]] || fail "the screenshot's address $image_url is not under $homepage"
  shot="$root/usr/share/qmv-user/screenshots/$(basename "$image_url")"
  [[ -f "$shot" ]] || fail "the package does not carry the screenshot $(basename "$image_url")"
  [[ "$(identify -format '%m %wx%h' "$shot")" == "PNG $image_size" ]] ||
    fail "the screenshot is $(identify -format '%m %wx%h' "$shot"), the metainfo says $image_size"
  # Not a black picture: the window's colours.
  [[ "$(convert "$shot" -format '%k' info:)" -gt 100 ]] || fail "the screenshot has almost no colours"

  for page in qmv_user qmv_sim qmv_monitor; do
    warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
      "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)"
    [[ -z "$warnings" ]] || fail "man page $page: $warnings"
  done
  # GPL-3.0-or-later, said alike by the copyright file, the metainfo and
  # the LICENSE file of the source tree.
  grep -q '^License: GPL-3.0-or-later$' "$root/usr/share/doc/qmv-user/copyright" || fail "the copyright file names no GPL-3.0-or-later"
  grep -q '<project_license>GPL-3.0-or-later</project_license>' "$root/usr/share/metainfo/$app_id.metainfo.xml" ||
    fail "the metainfo names no GPL-3.0-or-later"
  cmp -s "$here/../../LICENSE" /usr/share/common-licenses/GPL-3 || fail "LICENSE is not the GPL version 3"
  echo "installed files, desktop entry, metainfo, icons, manual pages and the service's unit are as expected"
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
  for library in libc6 libqt6core6 libqt6gui6 libqt6network6 libqt6widgets6 libqt6serialport6 libqt6svg6 libqt6sql6 libmosquitto1; do
    grep -Eq "(^|, )$library \(>= [^)]+\)" <<<"$depends" || fail "Depends lacks $library: $depends"
  done
  # A plugin, named by hand: no program links it.
  grep -Eq "(^|, )libqt6sql6-sqlite(,|$| )" <<<"$depends" || fail "Depends lacks libqt6sql6-sqlite: $depends"
  [[ "$(field Recommends)" == *fonts-wqy-microhei* ]] || fail "Recommends: $(field Recommends)"

  # The same files as the DESTDIR install, owned by root.
  dpkg-deb --contents "$deb" | tee "$work/contents"
  awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' "$work/contents" | sort >"$work/packaged"
  diff -u "$work/installed" "$work/packaged" || fail "the package holds other files than the install (- install, + package)"
  awk '$2 != "root/root" { bad = 1; print } END { exit bad }' "$work/contents" || fail "files not owned by root"

  lintian --fail-on error --display-level '>=warning' "$deb" || fail "lintian reports errors"
  # The hardening of the optimised build: checked C library functions,
  # relocations read-only and bound at start.
  lintian --pedantic "$deb" >"$work/lintian-pedantic.txt" 2>&1 || true
  if grep -E 'hardening-' "$work/lintian-pedantic.txt"; then
    fail "lintian's pedantic run finds the programs not hardened"
  fi

  # One contact: the package's Maintainer, the changelog's last entry, the
  # copyright file and the metainfo; and one homepage.
  maintainer="$(field Maintainer)"
  [[ "$maintainer" != *example* && "$maintainer" != *noreply* ]] || fail "Maintainer: $maintainer is a placeholder"
  dpkg-deb -x "$deb" "$work/unpacked"
  signed="$(gunzip -c "$work/unpacked/usr/share/doc/qmv-user/changelog.gz" | sed -n 's/^ -- \(.*>\)  .*/\1/p' | head -1)"
  [[ "$signed" == "$maintainer" ]] || fail "the changelog is signed by $signed, the package's Maintainer is $maintainer"
  grep -qxF "Upstream-Contact: $maintainer" "$work/unpacked/usr/share/doc/qmv-user/copyright" ||
    fail "the copyright file's Upstream-Contact is not $maintainer"
  email="${maintainer##*<}"
  grep -qF "<update_contact>${email%>}</update_contact>" "$work/unpacked/usr/share/metainfo/$app_id.metainfo.xml" ||
    fail "the metainfo's update_contact is not ${email%>}"
  grep -qF "<url type=\"homepage\">$(field Homepage)</url>" "$work/unpacked/usr/share/metainfo/$app_id.metainfo.xml" ||
    fail "Homepage: $(field Homepage) is not the metainfo's"

  check_installable "$deb"
  echo "package $(basename "$deb") is as expected"
}

# apt-get's plan for installing $deb on the system whose dpkg status is STATUS,
# into LOG; the other arguments are apt-get's. No package cache is kept: one
# made from a copied status must not stand for the system's.
simulate() {
  local status="$1" log="$2"
  shift 2
  apt-get install --simulate --no-install-recommends \
    -o Dir::State::status="$status" -o Dir::Cache::pkgcache= "$@" "$deb" >"$log" 2>&1
}

# The plan's line for the package itself: "Inst NAME [CURRENT] (NEW ...)".
planned() {
  awk -v name="$1" '$1 == "Inst" && $2 == name' "$2"
}

# A plan that removes another package is no clean install.
removes_nothing() {
  if grep -q '^Remv ' "$1"; then
    cat "$1" >&2
    fail "installing $name would remove $(awk '$1 == "Remv" { printf "%s ", $2 }' "$1")"
  fi
}

check_installable() {
  deb="$1"
  local admin="${QMV_DPKG_ADMINDIR:-/var/lib/dpkg}" version state current plan
  name="$(dpkg-deb --field "$deb" Package)"
  version="$(dpkg-deb --field "$deb" Version)"
  # A version counts as installed only once configured; one left unpacked or
  # half-installed is for apt to replace.
  read -r state current < <(dpkg-query --admindir="$admin" -W -f='${db:Status-Status} ${Version}\n' "$name" 2>/dev/null) || true

  # Every dependency is installed or in apt's sources, judged as if the
  # package were not here: an installed copy of the same version would make
  # apt say "already the newest version" and look at nothing.
  package_database "$admin" "$work/absent" "$name"
  simulate "$work/absent/status" "$work/apt-absent.log" ||
    { cat "$work/apt-absent.log" >&2; fail "apt-get cannot install $name where it is absent"; }
  plan="$(planned "$name" "$work/apt-absent.log")"
  [[ "$plan" == "Inst $name ($version "* ]] ||
    { cat "$work/apt-absent.log" >&2; fail "apt-get would not install $name $version where it is absent"; }
  removes_nothing "$work/apt-absent.log"

  # Over what is here: --reinstall so that the same version installed is put
  # back, which the plan then shows as replacing it.
  simulate "$admin/status" "$work/apt-here.log" --reinstall ||
    { cat "$work/apt-here.log" >&2; fail "apt-get cannot put $name over what is installed here"; }
  plan="$(planned "$name" "$work/apt-here.log")"
  local placed=false
  case "$state" in
    installed) [[ "$plan" == "Inst $name [$current] ($version "* ]] && placed=true ;;
    "" | not-installed | config-files) [[ "$plan" == "Inst $name ($version "* ]] && placed=true ;;
    *) [[ "$plan" == "Inst $name "*"($version "* ]] && placed=true ;;
  esac
  $placed ||
    { cat "$work/apt-here.log" >&2; fail "apt-get would not put $name $version in place of what is here (${state:-nothing} ${current})"; }
  removes_nothing "$work/apt-here.log"

  # dpkg itself, into an empty folder with a copy of the database: it
  # replaces the installed version's files and refuses any file another
  # package owns. Dependencies were apt's question: --unpack leaves them be.
  package_database "$admin" "$work/trial-db"
  mkdir "$work/trial"
  dpkg --admindir="$work/trial-db" --instdir="$work/trial" --log="$work/dpkg.log" --force-not-root \
    --unpack "$deb" >"$work/dpkg-unpack.log" 2>&1 ||
    { cat "$work/dpkg-unpack.log" >&2; fail "dpkg cannot unpack $name over what is installed here"; }
  [[ "$(dpkg-query --admindir="$work/trial-db" -W -f='${db:Status-Status} ${Version}' "$name")" == "unpacked $version" ]] ||
    fail "dpkg did not record $name $version as unpacked"

  local what
  if [[ "$state" == "" || "$state" == not-installed || "$state" == config-files ]]; then
    what="$name is not installed here"
  elif [[ "$state" != installed ]]; then
    what="it replaces $current, $state here"
  elif [[ "$current" == "$version" ]]; then
    what="it reinstalls $version"
  elif dpkg --compare-versions "$current" lt "$version"; then
    what="it upgrades $current to $version"
  else
    what="it downgrades $current to $version"
  fi
  echo "$name $version: its dependencies resolve here, it installs where it is absent; $what"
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
  installable) check_installable "$deb" ;;
  *) fail "unknown mode $mode" ;;
esac
