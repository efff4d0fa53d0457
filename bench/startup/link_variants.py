#!/usr/bin/env python3
"""Links two more variants of pellorin from the objects of a Release build
tree, to measure what linking the libraries statically would change:

  cxx-static   libstdc++, libgcc and every C++ or C library linked in
               statically, the C library still shared
  all-static   a fully static executable

    link_variants.py BUILD_DIR OUT_DIR

toml++ has no static archive on Debian, so its one user, the TOML reader, is
compiled anew header-only. The build tree is only read. Prints the paths of
the variants that linked; exits 1 when the build tree does not have the
expected shape (the caller then goes on without them)."""
import json
import os
import re
import shlex
import subprocess
import sys

LIBDIR = "/usr/lib/x86_64-linux-gnu"
STATIC_ARCHIVES = ("yaml-cpp", "utf8proc", "ncursesw", "tinfo")


def compile_command(build, source_suffix):
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        for entry in json.load(f):
            if entry["file"].endswith(source_suffix):
                return entry
    raise LookupError(f"no compile command for {source_suffix}")


def header_only_toml_object(build, out):
    entry = compile_command(build, "lib/settings/toml_reader.cpp")
    words = [w for w in shlex.split(entry["command"]) if w != "-DTOML_SHARED_LIB=1"]
    words = ["-DTOML_HEADER_ONLY=1" if w == "-DTOML_HEADER_ONLY=0" else w for w in words]
    target = os.path.join(out, "toml_reader.o")
    words[words.index("-o") + 1] = target
    subprocess.run(words, cwd=entry["directory"], check=True)
    return target


def settings_archive_without_toml(build, out):
    original = os.path.join(build, "lib/settings/libkit_settings.a")
    copy = os.path.join(out, "libkit_settings.a")
    with open(original, "rb") as src, open(copy, "wb") as dst:
        dst.write(src.read())
    subprocess.run(["ar", "d", copy, "toml_reader.cpp.o"], check=True)
    return copy


def static_library(word):
    """The archive for a shared library named on the link line, else None."""
    for name in STATIC_ARCHIVES:
        if word in (f"-l{name}", f"{LIBDIR}/lib{name}.so"):
            return f"{LIBDIR}/lib{name}.a"
    return None


def link(build, out, name, mode_flags, settings, toml):
    link_dir = os.path.join(build, "src")
    with open(os.path.join(link_dir, "CMakeFiles/pellorin.dir/link.txt"), encoding="utf-8") as f:
        words = shlex.split(f.read())
    linked = []
    for word in words:
        if word.endswith("libtomlplusplus.so"):
            continue
        if word.endswith("lib/settings/libkit_settings.a"):
            linked += [settings, toml]
            continue
        linked.append(static_library(word) or word)
    target = os.path.join(out, f"pellorin-{name}")
    linked[linked.index("-o") + 1] = target
    linked[1:1] = mode_flags
    result = subprocess.run(linked, cwd=link_dir, capture_output=True, text=True)
    # glibc warns that a static account lookup still loads its NSS modules.
    noise = re.compile(r"getpwuid|getpwnam|statically linked applications|in function")
    for line in result.stderr.splitlines():
        if not noise.search(line):
            print(line, file=sys.stderr)
    if result.returncode != 0:
        raise RuntimeError(f"linking {name} failed")
    return target


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    build, out = os.path.abspath(argv[1]), os.path.abspath(argv[2])
    os.makedirs(out, exist_ok=True)
    try:
        toml = header_only_toml_object(build, out)
        settings = settings_archive_without_toml(build, out)
        print(link(build, out, "cxx-static", ["-static-libstdc++", "-static-libgcc"], settings, toml))
        print(link(build, out, "all-static", ["-static"], settings, toml))
    except (LookupError, ValueError, OSError, RuntimeError, subprocess.CalledProcessError) as e:
        print(f"link_variants: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
