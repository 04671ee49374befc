#!/usr/bin/env bash
# qmv-monitor.service as systemd reads it:
#
#   monitor_unit_check.sh UNIT PROGRAM MANPAGE
#
# systemd-analyze verify finds no error and no warning in the unit, started
# from PROGRAM (the built program stands in for the installed one) with its
# Documentation= page MANPAGE; and the unit is what the service needs: a
# user of its own in the dialout group, its state directory as its working
# folder, started again after a failure but not after wrong settings.
set -euo pipefail
unit="$1" program="$2" manpage="$3"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

command -v systemd-analyze >/dev/null || fail "systemd-analyze is not installed (scripts/install-deps.sh installs systemd)"
sed "s|^ExecStart=qmv_monitor|ExecStart=$program|" "$unit" >"$work/qmv-monitor.service"
grep -q "^ExecStart=$program" "$work/qmv-monitor.service" || fail "ExecStart= does not start qmv_monitor"
mkdir -p "$work/man/man1"
cp "$manpage" "$work/man/man1/"

# Warnings (an unknown setting, a value that does not parse) leave the exit
# status at 0: any output fails too.
out="$(cd "$work" && MANPATH="$work/man" systemd-analyze verify ./qmv-monitor.service 2>&1)" ||
  fail "systemd-analyze verify: $out"
[[ -z "$out" ]] || fail "systemd-analyze verify says: $out"

for line in 'DynamicUser=yes' 'SupplementaryGroups=dialout' 'StateDirectory=qmv-monitor' \
  'WorkingDirectory=%S/qmv-monitor' 'Restart=on-failure' 'RestartPreventExitStatus=2' 'WantedBy=multi-user.target'; do
  grep -qx "$line" "$unit" || fail "the unit lacks $line"
done
echo "qmv-monitor.service passes systemd-analyze verify"
