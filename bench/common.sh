# Sourced by the benchmark scripts after their options are read: a scratch
# folder `work`, removed at exit together with the processes whose ids are
# put in `pids` (and the process groups in `groups`), and the small helpers
# several of them use.
work="$(mktemp -d)"
pids=()
groups=()
cleanup() {
  for g in "${groups[@]}"; do kill -- "-$g" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The first X display number from $1 on that no server holds.
free_display() {
  local n=$1
  while [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]]; do n=$((n + 1)); done
  echo "$n"
}

# A TCP port on the loopback that nothing listens on now.
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# encode_name NAME: a device name as QMV_USE.INI spells it.
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/encode_name.sh"
