#!/usr/bin/env bash
# Runs scripts/package and scripts/package --static in two copies of the tree,
# at two different paths, all four at the same time, and scripts/package
# --source in two clones of the commit, and checks what they make:
#
# - the Debian package (the shared build): its metadata and Depends, its files,
#   modes and owners, lintian --pedantic finding no error, no warning and no
#   hardening tag, and `pellorin load` run from the unpacked package;
# - the standalone archive: its contents, and its binary running `load` from an
#   unpacked copy in a root that holds nothing but that copy and the C library;
# - the source archive: the commit's files, modes and owners;
# - that both copies (both clones) make the same bytes.
#
#   tests/package_test.sh
#
# JOBS sets the parallelism of each build (default 2).
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
export PATH=$PATH:/usr/sbin:/sbin  # chroot, for a user whose PATH lacks them
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
check() {  # check NAME EXPECTED ACTUAL
  if [[ $2 != "$3" ]]; then
    failed=1
    printf 'FAIL %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3"
  fi
}

command -v lintian >/dev/null || { echo "lintian not found (scripts/bootstrap package installs it)"; exit 1; }

# Two copies of the tree as it is now, without its build directories; the
# second one's path holds a space.
copy() {  # copy DEST
  mkdir -p "$1"
  tar -C "$source" --exclude=./.git --exclude='./build*' --exclude=./.cache -cf - . | tar -C "$1" -xf -
}
a=$work/a
b="$work/copy b"
copy "$a"
copy "$b"
# A build directory left by an earlier static configuration: it must not
# make the package static.
mkdir -p "$a/build-package"
echo 'PELLORIN_STATIC:BOOL=ON' >"$a/build-package/CMakeCache.txt"

SOURCE_DATE_EPOCH=$(git -C "$source" log -1 --format=%ct 2>/dev/null || echo 1798243200)
export SOURCE_DATE_EPOCH JOBS=${JOBS:-2}
# Each copy makes both files, under a private umask that must not reach the
# modes inside them; the four builds run side by side.
pids=()
logs=()
for copy in "$a" "$b"; do
  for kind in "" --static; do
    log=$copy/package${kind:+-static}.log
    (umask 077 && "$copy/scripts/package" $kind) >"$log" 2>&1 &
    pids+=($!)
    logs+=("$log")
  done
done
status=0
for i in "${!pids[@]}"; do
  wait "${pids[i]}" || { status=1; cat "${logs[i]}"; }
done
((status == 0)) || exit 1
check "scripts/package: no line of cpack's progress" "" "$(grep CPackDeb "$a/package.log" || true)"

# --- The Debian package.
debs=("$a"/build-package/pellorin_*.deb)
check "one package" 1 "${#debs[@]}"
deb=${debs[0]}
version=$(sed -n 's/^project(pellorin VERSION \([0-9.]*\) .*/\1/p' "$source/CMakeLists.txt")
check "file name" "pellorin_${version}_$(dpkg --print-architecture).deb" "$(basename "$deb")"
check "Package" pellorin "$(dpkg-deb -f "$deb" Package)"
check "Version" "$version" "$(dpkg-deb -f "$deb" Version)"
check "Maintainer by default" "pellorin authors <pellorin@example.org>" "$(dpkg-deb -f "$deb" Maintainer)"
check "Suggests" bash-completion "$(dpkg-deb -f "$deb" Suggests)"
check "Description" "keeps the connection details of database hosts" \
  "$(dpkg-deb -f "$deb" Description | head -n 1)"
# The shared build needs each library's package, found by dpkg-shlibdeps.
# libfyaml is used by the tests alone, never by the binary.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libtinfo6 libutf8proc2; do
  [[ $depends =~ (^|, )"$library"\ \(\>=\ [^\)]+\) ]] || check "Depends names $library" "$library (>= …)" "$depends"
done
[[ $depends != *libfyaml* ]] || check "Depends without libfyaml" "no libfyaml" "$depends"

root=$work/deb
dpkg -x "$deb" "$root"
check "the binary does not link libfyaml" "" \
  "$(readelf -d "$root/usr/bin/pellorin" | grep NEEDED | grep libfyaml || true)"
files=$(cd "$root" && find . -type f | sed 's|^\./|/|' | LC_ALL=C sort | paste -sd' ')
expected=(/usr/bin/pellorin /usr/share/man/man1/pellorin.1.gz
  /usr/share/bash-completion/completions/pellorin
  /usr/share/fish/vendor_completions.d/pellorin.fish /usr/share/zsh/vendor-completions/_pellorin
  /usr/share/doc/pellorin/copyright /usr/share/doc/pellorin/changelog.gz)
check "files" "$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort | paste -sd' ')" "$files"
check "the copyright file names the licence" "License: Expat" \
  "$(grep -m1 '^License: ' "$root/usr/share/doc/pellorin/copyright")"

# Every entry owned by root, directories and the binary 0755, the rest 0644.
modes() {  # modes BINARY_PATTERN: the entries of the tar on stdin that differ
  tar -tvf - --numeric-owner | awk -v binary="$1" '{ kind = substr($1, 1, 1); path = $6
    mode = "-rw-r--r--"
    if (kind == "d") mode = "drwxr-xr-x"; else if (path ~ binary) mode = "-rwxr-xr-x"
    if ($1 != mode || $2 != "0/0") print path, $1, $2 }'
}
check "package: modes and owners that differ" "" "$(dpkg-deb --fsys-tarfile "$deb" | modes '/bin/pellorin$')"
check "the manual page, as gzip -9n makes it" yes \
  "$(gzip -9nc "$source/doc/pellorin.1" | cmp -s - "$root/usr/share/man/man1/pellorin.1.gz" && echo yes || echo no)"
check "the changelog's latest version" "pellorin ($version)" \
  "$(gzip -dc "$root/usr/share/doc/pellorin/changelog.gz" | head -n 1 | cut -d' ' -f1-2)"

# lintian's exit status is 2 for findings, 1 for a run that failed. It leaves
# a file of its own behind in TMPDIR: here one that goes with the rest.
status=0
mkdir "$work/lintian-tmp"
TMPDIR=$work/lintian-tmp lintian --pedantic --display-info "$deb" >"$work/lintian.log" 2>"$work/lintian.err" ||
  status=$?
((status != 1)) || { cat "$work/lintian.err"; exit 1; }
check "lintian errors and warnings" "" "$(grep -E '^(E|W): ' "$work/lintian.log" || true)"
check "lintian hardening tags" "" "$(grep -E ': hardening-' "$work/lintian.log" || true)"

out=$(env -i PATH=/usr/bin:/bin HOME="$work/home" "$root/usr/bin/pellorin" load 2>&1) || true
check "pellorin load from the unpacked package" "load called" "$out"

# The Maintainer field and the changelog's trailer are the build's setting;
# this reconfigures the built tree, which makes the changelog again (and
# compiles nothing), and repacks it.
signer() {  # signer DEB: who signs the latest entry of its changelog
  dpkg-deb --fsys-tarfile "$1" | tar -xOf - ./usr/share/doc/pellorin/changelog.gz | gzip -dc |
    sed -n 's/^ -- \(.*>\)  .*/\1/p' | head -n 1
}
check "changelog signed by default" "pellorin authors <pellorin@example.org>" "$(signer "$deb")"
cmake "$a/build-package" -DPELLORIN_MAINTAINER="Ann Example <ann@example.net>" >/dev/null
cmake --build "$a/build-package" >/dev/null
(cd "$a/build-package" && cpack -G DEB -B "$work/maintainer" >/dev/null 2>&1)
check "Maintainer set" "Ann Example <ann@example.net>" \
  "$(dpkg-deb -f "$work"/maintainer/pellorin_*.deb Maintainer)"
check "changelog signed as set" "Ann Example <ann@example.net>" "$(signer "$work"/maintainer/pellorin_*.deb)"
# A Debian package of a build for another prefix is refused, with the reason.
(cd "$a/build-package-static" && cpack -G DEB -B "$work/usr-local") >"$work/usr-local.log" 2>&1 &&
  check "cpack -G DEB for the prefix /usr/local" "refused" "made: $(ls "$work/usr-local")"
grep -q 'a Debian package installs under /usr' "$work/usr-local.log" ||
  check "cpack -G DEB for /usr/local: the reason" "a Debian package installs under /usr…" "$(cat "$work/usr-local.log")"

# --- The standalone archive.
name=pellorin-$version-$(uname -m)-linux
tarball=$a/build-package-static/$name.tar.gz
[[ -f $tarball ]] || { echo "FAIL no $tarball"; ls "$a/build-package-static"; exit 1; }
entries=$(tar -tzf "$tarball" | LC_ALL=C sort | paste -sd' ')
expected=("$name/" "$name/LICENSE" "$name/NOTICE" "$name/completions/" "$name/completions/_pellorin"
  "$name/completions/pellorin.bash" "$name/completions/pellorin.fish" "$name/pellorin" "$name/pellorin.1")
check "archive: entries" "$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort | paste -sd' ')" "$entries"
check "archive: modes and owners that differ" "" "$(gzip -dc "$tarball" | modes "^$name/pellorin\$")"
check "archive: one time stamp, SOURCE_DATE_EPOCH" "$(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M')" \
  "$(tar -tvzf "$tarball" --utc | awk '{ print $4, $5 }' | sort -u | paste -sd'|')"
unpacked=$work/static
mkdir -p "$unpacked"
tar -C "$unpacked" -xzf "$tarball"
for file in LICENSE pellorin.1 completions/pellorin.bash completions/_pellorin completions/pellorin.fish; do
  from=$file
  [[ $file == pellorin.1 ]] && from=doc/pellorin.1
  [[ $file == completions/* ]] && from=completion/${file#completions/}
  cmp -s "$source/$from" "$unpacked/$name/$file" || check "archive: $file as in the tree" same differs
done
# The notice carries, whole, the copyright file of each package the binary
# holds a part of, and the licence texts they point to (glibc's LGPL-2.1,
# GCC's GPL-3 with its Runtime Library Exception, which its file holds).
notice=$unpacked/$name/NOTICE
notice_text=$(cat "$notice")
gcc_package=$(dpkg-query -S "$(c++ -print-file-name=libstdc++.a)" | cut -d: -f1)
for file in /usr/share/doc/{libc6-dev,"$gcc_package",libncurses-dev,libutf8proc-dev}/copyright \
  /usr/share/doc/{nlohmann-json3-dev,libtomlplusplus-dev,foot-terminfo}/copyright \
  /usr/share/common-licenses/{LGPL-2.1,GPL-3}; do
  [[ $notice_text == *"$(cat "$file")"* ]] || check "NOTICE holds $file whole" "all of it" "(not all)"
done
grep -q 'GCC RUNTIME LIBRARY EXCEPTION' "$notice" || check "NOTICE: the GCC Runtime Library Exception" "its text" "(missing)"
grep -q 'apt-get source glibc=' "$notice" && grep -qF "pellorin-$version.tar.gz" "$notice" ||
  check "NOTICE: where the sources are" "apt-get source glibc=…, pellorin-$version.tar.gz" "$(head -n 40 "$notice")"
check "NOTICE without libfyaml" "" "$(grep -i libfyaml "$notice" || true)"

binary=$unpacked/$name/pellorin
check "archive: the binary needs no shared library" "" \
  "$(readelf -d "$binary" 2>/dev/null | grep NEEDED || true)"
# Run in a root of its own that holds the unpacked copy and the C library
# alone, where user namespaces let an unprivileged chroot; else in place.
jail=$work/jail
mkdir -p "$jail/home"
cp -a "$unpacked/$name" "$jail/"
for library in /lib64/ld-linux-x86-64.so.2 /lib/x86_64-linux-gnu/libc.so.6; do
  mkdir -p "$jail$(dirname "$library")"
  cp -L "$library" "$jail$library"
done
if unshare -r true 2>"$work/probe.log"; then
  out=$(env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/home \
    unshare -r chroot "$jail" "/$name/pellorin" load 2>&1) || true
  check "archive: pellorin load in a root with the C library alone" "load called" "$out"
  check "archive: the tree it made there" yes "$([[ -d $jail/home/.pellorin/hosts ]] && echo yes || echo no)"
else
  echo "package: no user namespace here ($(head -n 1 "$work/probe.log")), so no chroot: the archive's binary runs in place"
  out=$(env -i HOME="$work/home-static" "$binary" load 2>&1) || true
  check "archive: pellorin load from the unpacked copy" "load called" "$out"
fi

# --- The same bytes from both copies.
for file in "build-package/pellorin_${version}_$(dpkg --print-architecture).deb" "build-package-static/$name.tar.gz"; do
  check "reproducible: $file" "$(sha256sum <"$a/$file")" "$(sha256sum <"$b/$file")"
done

# --- The source archive: the commit's files alone, the same bytes from two
# clones at two paths, under a private umask.
source_archive=pellorin-$version.tar.gz
if commit=$(git -C "$source" rev-parse --verify --quiet HEAD); then
  for clone in "$work/clone a" "$work/clone-b"; do
    git clone --quiet --no-hardlinks "$source" "$clone"
    git -C "$clone" checkout --quiet --detach "$commit"
    (umask 077 && "$clone/scripts/package" --source) >"$work/source.log" 2>&1 || { cat "$work/source.log"; exit 1; }
  done
  tarball="$work/clone a/build-package-source/$source_archive"
  check "source: the commit's files" \
    "$(git -C "$source" ls-tree -r --name-only "$commit" | sed "s|^|pellorin-$version/|" | LC_ALL=C sort)" \
    "$(tar -tzf "$tarball" | grep -v '/$' | LC_ALL=C sort)"
  executables=$(git -C "$source" ls-tree -r "$commit" | awk '$1 == 100755 { sub(/^[^\t]*\t/, ""); print }' |
    paste -sd'|')
  check "source: modes and owners that differ" "" \
    "$(gzip -dc "$tarball" | modes "^pellorin-$version/($executables)\$")"
  check "source: the commit it holds" "$commit" "$(gzip -dc "$tarball" | git get-tar-commit-id)"
  check "reproducible: $source_archive" "$(sha256sum <"$tarball")" \
    "$(sha256sum <"$work/clone-b/build-package-source/$source_archive")"
else
  echo "package: $source is no git checkout, so no source archive is made"
fi

((failed == 0)) && echo "package: $(basename "$deb"), $name.tar.gz and $source_archive checked"
exit $failed
