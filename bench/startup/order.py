#!/usr/bin/env python3
"""Writes src/startup.order: the functions `pellorin load` and `pellorin
--help` run, then the data they read or write, as the linker names them, for
lld's --symbol-ordering-file.

    order.py PELLORIN [OUTPUT]

Placed side by side, the code that every start-up runs takes a few pages
instead of being spread over the whole file, and a run faults in fewer of
them (bench/RESULTS.md has the figures). The same holds for data: every
written page of data costs a fault of its own, so the objects start-up
touches (found with valgrind's lackey) are placed together at the start of
their sections, ahead of the large ones it leaves alone. Run it again when
start-up changes much; a name it lists that the program no longer has is
passed over, and a function it misses is only placed among the others. Each
command runs under callgrind and lackey in a temporary home that a first
`pellorin load` has prepared. The C library picks its string functions by
the processor (valgrind's differs from the one the program runs on), so each
such function or resolver that runs brings every variant of its family.
Standard library, nm and valgrind only."""
import bisect
import os
import re
import subprocess
import sys
import tempfile

COMMANDS = [["load"], ["--help"]]
# "fn=(12) name" names function 12 where it first appears; later lines give
# only "fn=(12)". Unnamed code ("0x...") and "(below main)" are left out. A
# recursive call is named with its depth after a quote ("name'2"), which the
# linker would not know: the depth is dropped.
NAMED = re.compile(r"^c?fn=\(\d+\) ([^\s()'][^\s']*)(?:'\d+)?$")
# A processor-specific variant: __memmove_avx_unaligned_erms, __strlen_evex.
VARIANT = re.compile(r"^(__[a-z0-9]+?_)(?:sse2|ssse3|sse4|sse42|avx|evex|erms)")
# The resolver of a string function ("strcmp_ifunc") picks one variant of
# its family at start-up, which valgrind may not show running.
RESOLVER = re.compile(r"^_*([a-z0-9]+)_ifunc$")
# Run at every start and exit, but callgrind does not name them: the entry
# point, and the C runtime's own functions (crtbegin) called through
# .init_array and .fini_array.
FIRST = ["_start", "frame_dummy", "__do_global_dtors_aux"]
# Run at every start but never under valgrind, which gives the process no
# vDSO: the C library's set-up of the vDSO (found with gdb breakpoints on a
# real run) makes an object of it, cleared with memset (its resolver brings
# the family), and looks up its clock functions.
VDSO = ["_dl_new_object", "memset_ifunc", "_dl_add_to_namespace_list", "_dl_setup_hash",
        "_dl_lookup_symbol_x", "do_lookup_x", "check_match"]


def functions(pellorin, args, home, directory):
    profile = os.path.join(directory, "callgrind.out")
    env = {"PATH": "/usr/bin:/bin", "HOME": home, "LANG": "C.UTF-8"}
    with open(os.devnull, "w") as null:
        subprocess.run(["valgrind", "--tool=callgrind", "--demangle=no",
                        f"--callgrind-out-file={profile}", pellorin, *args],
                       check=True, stdout=null, stderr=null, env=env)
    names = []
    with open(profile, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = NAMED.match(line.rstrip("\n"))
            if m and not m.group(1).startswith("0x"):
                names.append(m.group(1))
    return names


def data_symbols(pellorin):
    """(address, size, name) of every data object of the file, by address."""
    out = subprocess.run(["nm", "--defined-only", "--print-size", pellorin], check=True,
                         capture_output=True, text=True).stdout
    objects = []
    for f in (line.split() for line in out.splitlines()):
        if len(f) == 4 and f[2] in "bBdDrRvVu":
            objects.append((int(f[0], 16), int(f[1], 16), f[3]))
    return sorted(objects)


def data_touched(pellorin, args, home, directory, objects):
    """The data objects a run reads or writes, in the order it first does."""
    trace = os.path.join(directory, "lackey.out")
    env = {"PATH": "/usr/bin:/bin", "HOME": home, "LANG": "C.UTF-8"}
    with open(os.devnull, "w") as null:
        subprocess.run(["valgrind", "--tool=lackey", "--trace-mem=yes", f"--log-file={trace}",
                        pellorin, *args], check=True, stdout=null, stderr=null, env=env)
    starts = [o[0] for o in objects]
    names = []
    with open(trace, encoding="utf-8", errors="replace") as f:
        for line in f:
            # " L 00529030,4": a load; S a store, M both.
            if line[:3] not in (" L ", " S ", " M "):
                continue
            address = int(line[3:].split(",")[0], 16)
            i = bisect.bisect_right(starts, address) - 1
            if i >= 0 and address < objects[i][0] + max(objects[i][1], 1):
                names.append(objects[i][2])
    return names


def text_symbols(pellorin):
    out = subprocess.run(["nm", "--defined-only", pellorin], check=True, capture_output=True,
                         text=True).stdout
    return sorted({f[2] for f in (line.split() for line in out.splitlines())
                   if len(f) == 3 and f[1] in "tT"})


def with_variants(names, symbols):
    """`names` in order, each processor-specific variant or resolver followed
    by the variants of its family."""
    out = []
    for name in names:
        out.append(name)
        m = VARIANT.match(name)
        family = m.group(1) if m else None
        m = RESOLVER.match(name)
        if m:
            family = f"__{m.group(1)}_"
        if family:
            out.extend(s for s in symbols if s.startswith(family) and s != name)
    return out


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    pellorin = os.path.abspath(argv[1])
    output = argv[2] if len(argv) == 3 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "startup.order")
    with tempfile.TemporaryDirectory() as directory:
        home = os.path.join(directory, "home")
        os.mkdir(home)
        subprocess.run([pellorin, "load"], check=True, stdout=subprocess.DEVNULL,
                       env={"HOME": home, "PATH": "/usr/bin:/bin"})
        names = FIRST + VDSO
        for args in COMMANDS:
            names += functions(pellorin, args, home, directory)
        names = with_variants(names, text_symbols(pellorin))
        code = len(set(names))
        objects = data_symbols(pellorin)
        for args in COMMANDS:
            names += data_touched(pellorin, args, home, directory, objects)
    seen, order = set(), []
    for name in names:
        if name not in seen:
            seen.add(name)
            order.append(name)
    with open(output, "w", encoding="utf-8") as f:
        f.write("".join(name + "\n" for name in order))
    print(f"{os.path.normpath(output)}: {code} functions, {len(order) - code} data objects")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
