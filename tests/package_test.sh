#!/usr/bin/env bash
# Packs the build with cpack into a Debian package, checks its metadata,
# contents, modes and owners and has lintian find no error in it, unpacks it
# into a scratch root (dpkg -x) and runs `pellorin load` from there.
#
#   tests/package_test.sh BUILD_DIR PREFIX ZSH_DIR STATIC
#
# PREFIX is the install prefix the build was configured for, ZSH_DIR the zsh
# completion directory below it, STATIC whether the binary is linked
# statically (ON or OFF).
set -euo pipefail
usage="usage: package_test.sh BUILD_DIR PREFIX ZSH_DIR STATIC"
build=${1:?$usage}
prefix=${2:?$usage}
zsh_dir=${3:?$usage}
static=${4:?$usage}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
check() {  # check NAME EXPECTED ACTUAL
  if [[ $2 != "$3" ]]; then
    failed=1
    printf 'FAIL %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3"
  fi
}

source=$(cd "$(dirname "$0")/.." && pwd)
command -v lintian >/dev/null || { echo "lintian not found (scripts/bootstrap package installs it)"; exit 1; }

# pack OUT [cpack args...]: under a private umask, which must not reach the
# modes in the package.
pack() {
  local out=$1
  shift
  (umask 077 && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" "$@") >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; exit 1; }
}
pack "$work/out"
debs=("$work"/out/pellorin_*.deb)
check "one package" 1 "${#debs[@]}"
deb=${debs[0]}
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
check "file name" "pellorin_${version}_$(dpkg --print-architecture).deb" "$(basename "$deb")"
check "Package" pellorin "$(dpkg-deb -f "$deb" Package)"
check "Version" "$version" "$(dpkg-deb -f "$deb" Version)"
maintainer=$(dpkg-deb -f "$deb" Maintainer)
[[ $maintainer =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || check "Maintainer is 'Name <address>'" "Name <address>" "$maintainer"
check "Description" "keeps the connection details of database hosts" \
  "$(dpkg-deb -f "$deb" Description | head -n 1)"

# A static binary needs no library package; a shared one needs each one's.
depends=$(dpkg-deb -f "$deb" Depends)
if [[ $static == ON ]]; then
  check "Depends of the static build" "" "$depends"
else
  for library in libc6 libstdc++6 libtinfo6 libfyaml0 libutf8proc2; do
    [[ $depends == *"$library"* ]] || check "Depends names $library" "$library" "$depends"
  done
fi

root=$work/root
dpkg -x "$deb" "$root"
files=$(cd "$root" && find . -type f | sed 's|^\./|/|' | LC_ALL=C sort | paste -sd' ')
expected=("$prefix/bin/pellorin" "$prefix/share/man/man1/pellorin.1.gz"
  "$prefix/share/bash-completion/completions/pellorin"
  "$prefix/share/fish/vendor_completions.d/pellorin.fish" "$prefix/$zsh_dir/_pellorin"
  "$prefix/share/doc/pellorin/copyright" "$prefix/share/doc/pellorin/changelog.gz")
[[ $static == ON ]] && expected+=("$prefix/share/lintian/overrides/pellorin")
check "files" "$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort | paste -sd' ')" "$files"

# Every entry owned by root, directories and the binary 0755, the rest 0644.
modes=$(dpkg-deb --fsys-tarfile "$deb" | tar -tvf - --numeric-owner |
  awk '{ kind = substr($1, 1, 1); path = $6
         mode = "-rw-r--r--"
         if (kind == "d") mode = "drwxr-xr-x"; else if (path ~ /\/bin\/pellorin$/) mode = "-rwxr-xr-x"
         if ($1 != mode || $2 != "0/0") print path, $1, $2 }')
check "modes and owners that differ" "" "$modes"

check "the manual page, as gzip -9n makes it" yes \
  "$(gzip -9nc "$source/doc/pellorin.1" | cmp -s - "$root$prefix/share/man/man1/pellorin.1.gz" && echo yes || echo no)"
check "the changelog's latest version" "pellorin ($version)" \
  "$(gzip -dc "$root$prefix/share/doc/pellorin/changelog.gz" | head -n 1 | cut -d' ' -f1-2)"

# lintian on the package as it would be for /usr, the prefix of a Debian
# package (scripts/package), whatever this build's own is.
lint=$deb
if [[ $prefix != /usr ]]; then
  pack "$work/usr" -D CPACK_PACKAGING_INSTALL_PREFIX=/usr
  lint=$(echo "$work"/usr/pellorin_*.deb)
fi
# Its exit status is 2 for errors found, 1 for a run that failed.
status=0
lintian --pedantic --display-info "$lint" >"$work/lintian.log" 2>"$work/lintian.err" || status=$?
((status != 1)) || { cat "$work/lintian.err"; exit 1; }
check "lintian errors" "" "$(grep '^E: ' "$work/lintian.log" || true)"

out=$(env -i PATH=/usr/bin:/bin HOME="$work/home" "$root$prefix/bin/pellorin" load 2>&1) || true
check "pellorin load from the unpacked package" "load called" "$out"
check "the tree it made" yes "$([[ -d $work/home/.pellorin/hosts ]] && echo yes || echo no)"

((failed == 0)) && echo "package: $(basename "$deb") checked"
exit $failed
