#!/usr/bin/env bash
# install_check.sh installable on the package as built, against each state a
# machine can be in: the package absent, this very version installed, an
# older or a newer one installed. It must pass in every one, and must refuse
# in every one a package that cannot be installed: a dependency no source
# has, a dependency at a version nobody has, a file another package owns.
#
# Each state is a copy of this system's dpkg database without the package,
# into which dpkg itself installs the version wanted, under a folder of its
# own; the system's database is only read.
#
#   package_states.sh BUILD
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"
source "$here/package_database.sh"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; fail "cpack"; }
debs=("$work/package"/*.deb)
[[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || fail "cpack made no single .deb: ${debs[*]}"
deb="${debs[0]}"
name="$(dpkg-deb --field "$deb" Package)"
version="$(dpkg-deb --field "$deb" Version)"

# variant OUT SED [FILE]: the package with its control file edited by SED,
# and FILE (a path under /) added to what it installs.
variant() {
  local out="$1" edit="$2" file="${3:-}" tree="$work/trees/${1##*/}"
  dpkg-deb --raw-extract "$deb" "$tree"
  sed -i "$edit" "$tree/DEBIAN/control"
  if [[ -n "$file" ]]; then
    mkdir -p "$tree/$(dirname "$file")"
    echo "not this package's" >"$tree/$file"
  fi
  dpkg-deb --root-owner-group --build "$tree" "$out" >/dev/null
}

# state DIR [DEB]: this system's database without the package, with DEB
# installed in it by dpkg when given.
state() {
  package_database /var/lib/dpkg "$1" "$name"
  if (($# > 1)); then
    mkdir "$1.root"
    dpkg --admindir="$1" --instdir="$1.root" --log="$work/dpkg.log" --force-not-root \
      --install "$2" >"$1.log" 2>&1 || { cat "$1.log" >&2; fail "dpkg could not install ${2##*/} into $1"; }
    [[ "$(dpkg-query --admindir="$1" -W -f='${db:Status-Status}' "$name")" == installed ]] ||
      fail "${2##*/} is not installed in $1"
  fi
}

check() {
  QMV_DPKG_ADMINDIR="$1" bash "$here/install_check.sh" installable "$2" >"$work/check.log" 2>&1
}

# passes WHAT DB DEB SAYS: the check passes, and says SAYS, which shows the
# state it saw.
passes() {
  check "$2" "$3" || { cat "$work/check.log" >&2; fail "$1: the check failed"; }
  grep -qF -- "$4" "$work/check.log" || { cat "$work/check.log" >&2; fail "$1: the check did not say \"$4\""; }
  echo "ok: $1: $(tail -n1 "$work/check.log")"
}

# refused WHAT DB DEB BECAUSE: the check fails, for the reason BECAUSE.
refused() {
  if check "$2" "$3"; then
    cat "$work/check.log" >&2
    fail "$1: the check passed"
  fi
  grep -qF -- "$4" "$work/check.log" || { cat "$work/check.log" >&2; fail "$1: the check failed, but not because $4"; }
  echo "ok: $1: $(grep '^FAIL' "$work/check.log")"
}

mkdir -p "$work/trees" "$work/debs"
variant "$work/debs/older.deb" "s/^Version: .*/Version: $version~older/"
variant "$work/debs/newer.deb" "s/^Version: .*/Version: $version+newer/"
variant "$work/debs/missing.deb" "s/^Depends: .*/&, qmv-user-no-such-package/"
variant "$work/debs/too-new.deb" "s/^Depends: .*/&, libc6 (>= 999)/"
# A file of dpkg's own: on every Debian system, owned by a package.
variant "$work/debs/clash.deb" "" usr/bin/dpkg

state "$work/absent"
state "$work/same" "$deb"
state "$work/older" "$work/debs/older.deb"
state "$work/newer" "$work/debs/newer.deb"

passes "absent" "$work/absent" "$deb" "$name is not installed here"
passes "the same version installed" "$work/same" "$deb" "it reinstalls $version"
passes "an older version installed" "$work/older" "$deb" "it upgrades $version~older to $version"
passes "a newer version installed" "$work/newer" "$deb" "it downgrades $version+newer to $version"

for installed in absent same; do
  refused "unknown dependency, $installed" "$work/$installed" "$work/debs/missing.deb" "apt-get cannot install $name"
  refused "dependency at a version nobody has, $installed" "$work/$installed" "$work/debs/too-new.deb" "apt-get cannot install $name"
  refused "a file of another package, $installed" "$work/$installed" "$work/debs/clash.deb" "dpkg cannot unpack $name"
done
