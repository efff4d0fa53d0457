#!/usr/bin/env bash
# Packs the build with cpack into a Debian package, checks its metadata and
# contents, unpacks it into a scratch root (dpkg -x) and runs `pellorin load`
# from there.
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

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }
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
  for library in libc6 libstdc++6 libncursesw6 libfyaml; do
    [[ $depends == *"$library"* ]] || check "Depends names $library" "$library" "$depends"
  done
fi

root=$work/root
dpkg -x "$deb" "$root"
files=$(cd "$root" && find . -type f | sed 's|^\./|/|' | LC_ALL=C sort | paste -sd' ')
expected=$(printf '%s\n' "$prefix/bin/pellorin" "$prefix/share/man/man1/pellorin.1" \
  "$prefix/share/bash-completion/completions/pellorin" \
  "$prefix/share/fish/vendor_completions.d/pellorin.fish" "$prefix/$zsh_dir/_pellorin" |
  LC_ALL=C sort | paste -sd' ')
check "files" "$expected" "$files"

out=$(env -i PATH=/usr/bin:/bin HOME="$work/home" "$root$prefix/bin/pellorin" load 2>&1) || true
check "pellorin load from the unpacked package" "load called" "$out"
check "the tree it made" yes "$([[ -d $work/home/.pellorin/hosts ]] && echo yes || echo no)"

((failed == 0)) && echo "package: $(basename "$deb") checked"
exit $failed
