# Sourced by install_check.sh and package_states.sh.
#
# package_database FROM TO [LEAVE_OUT]
#
# Makes TO a dpkg database (an --admindir) holding what FROM holds, for dpkg
# and apt to work on without touching FROM: the status, the diversions and
# every package's list of files, which is what dpkg reads to refuse a file
# that belongs to another package. Maintainer scripts and trigger interests
# stay behind, so that nothing of another package's runs. With LEAVE_OUT,
# that package is not in TO at all, as on a system where it was never
# installed.
package_database() {
  local from="$1" to="$2" leave_out="${3:-}"
  mkdir -p "$to/info" "$to/updates" "$to/triggers"
  awk -v name="$leave_out" '
    BEGIN { RS = ""; ORS = "\n\n" }
    {
      n = split($0, line, "\n")
      for (i = 1; i <= n; ++i) if (name != "" && line[i] == "Package: " name) next
      print
    }' "$from/status" >"$to/status"
  [[ ! -f "$from/diversions" ]] || cp "$from/diversions" "$to/"
  [[ ! -f "$from/info/format" ]] || cp "$from/info/format" "$to/info/"
  local list base lists=()
  for list in "$from"/info/*.list; do
    [[ -e "$list" ]] || continue
    base="${list##*/}"
    base="${base%.list}"
    [[ -n "$leave_out" && ("$base" == "$leave_out" || "$base" == "$leave_out":*) ]] && continue
    lists+=("$list")
  done
  ((${#lists[@]} == 0)) || cp -t "$to/info" -- "${lists[@]}"
}
