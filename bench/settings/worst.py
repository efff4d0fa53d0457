#!/usr/bin/env python3
"""Times `pellorin load` on the settings files that were slowest to read.

    worst.py --binary PELLORIN --tools DIR [--rounds N] [--explore]

Each shape below is a file of at most 1 MiB (the cap on a settings file) that
took, or might take, time or memory out of proportion to its size in one of
the seven formats. Every shape gets a home of its own with the file at
~/.pellorin/config/.config.EXT, where the search finds it: a file that is
refused is passed over and `load` still exits 0, so DIR/alternate (from
bench/startup) can time every shape, round by round in a shuffled order,
against the same run with no settings file. The outcome column is what
`--config FILE load` says of the file. DIR/maxrss gives the peak memory.

The alias files are the largest that the budget lets through, found by
bisection on the count of aliases; their peak memory is the worst a YAML
file can cost. The bounds: every file is read or refused within 64 MiB,
and within 0.25 s for a YAML file or 0.5 s for another; and each YAML shape
(YAML_SHAPES) takes at most 20 times as long at 1 MiB as at 64 KiB, so the
time per byte stays flat. The exit status is 1 when a bound does not hold.

--explore runs each shape once with a time-out instead, to look for new ones.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

CAP = 1 << 20
SMALL = 64 << 10
TIME_BOUND_MS = 500
YAML_TIME_BOUND_MS = 250
YAML_GROWTH = 20
MEMORY_BOUND_KIB = 64 * 1024


def fill(head, unit, tail="", cap=CAP):
    """head + unit repeated as often as fits + tail, at most `cap` bytes."""
    n = max(0, (cap - len(head) - len(tail)) // len(unit))
    return head + unit * n + tail


def alias_file(anchor, alias, n, key=False):
    """An anchored value and `n` aliases of it, in a flow list or as keys."""
    if key:
        return "a: &a " + anchor + "\n" + "*a : 1\n" * n
    return "a: &a " + anchor + "\nb: [" + ",".join([alias] * n) + "]\n"


def deep_then_through(n):
    """n dotted keys 199 parts deep, then n through the tables of the last one."""
    return ("".join("p%d" % i + ".b" * 198 + " = 1\n" for i in range(n))
            + "".join("z" + ".b" * 198 + ".c%d = 1\n" % k for k in range(n)))


SHAPES = [
    # INI, in our reader
    ("ini", "long section header, many keys", fill("[" + "a" * 100000 + "]\n", "k=\n")),
    ("ini", "199-part section, short keys", fill("[" + "a." * 198 + "a]\n", "k=\n")),
    ("ini", "section of dots", "[" + "." * (CAP - 10) + "]\nk=1\n"),
    ("ini", "key of dots", "." * (CAP - 3) + "=1"),
    ("ini", "many headers", fill("", "[" + "a." * 99 + "a]\nk=1\n")),
    ("ini", "distinct keys of 200 parts", "".join("a%d" % i + ".b" * 199 + "=\n" for i in range(2550))),
    ("ini", "distinct 2-part keys", "".join("a%d.b=\n" % i for i in range(100000))),
    # Properties
    ("properties", "distinct keys of 200 parts",
     "".join("a%d" % i + ".b" * 199 + "\n" for i in range(2550))),
    ("properties", "199-part keys", fill("", "a." * 199 + "k=1\n")),
    ("properties", "key of dots", "." * (CAP - 3) + "=1"),
    ("properties", "one long continued line", fill("a=", "x\\\n")),
    ("properties", "escapes", fill("a=", "\\u0041")),
    ("properties", "empty lines", "\n" * CAP),
    # dotenv
    ("env", "long quoted value over many lines", fill('A="', "x\n", '"\n')),
    ("env", "many keys", fill("", "A=1\n")),
    # JSON
    ("json", "deep nesting", "[" * CAP),
    ("json", "the same key many times", fill("{", '"a":1,', '"a":1}')),
    ("json", "escapes", fill('{"a":"', "\\u0041", '"}')),
    ("json", "long number", '{"a":' + "1" * (CAP - 6) + "}"),
    ("json", "array of numbers", fill('{"a":[', "1,", '1]}')),
    ("hcl", "list of numbers", fill("a = [", "1,", "1]\n")),
    # TOML
    ("toml", "array of numbers", fill("a = [", "1,", "1]\n")),
    ("toml", "array of empty inline tables", fill("a = [", "{},", "{}]\n")),
    ("toml", "the most numbers allowed in an array", "a = [" + "1," * 9990 + "1]\n"),
    ("toml", "distinct 3-part dotted keys", "".join("s%d.http.port=1\n" % i for i in range(55000))),
    ("toml", "strings, the most allowed", "a = [" + "''," * 9997 + "'']\n"),
    ("toml", "150-part dotted keys", fill("", "a." * 150 + "k = 1\n")),
    ("toml", "deep headers", "".join("[" + "a." * 150 + "t%d]\n" % i for i in range(CAP // 320))),
    ("toml", "array of tables", fill("", "[[a]]\n")),
    ("toml", "multi-line string of continuations", fill('a = """', "\\\n", '"""\n')),
    ("toml", "deep inline tables", "x = " + "{a = " * ((CAP - 4) // 5)),
    ("toml", "key of dots", "." * (CAP - 4) + "= 1"),
    ("toml", "199-part dotted keys, then as many through the last",
     fill(deep_then_through(248) + "#", "x", "\n")),
    ("toml", "the same, the most the value count allows", deep_then_through(25)),
    ("toml", "arrays of tables, then many through the last, the most allowed",
     "".join("[[a%d]]\n" % i for i in range(2500)) + "[[z]]\n" * 2500),
    # HCL
    ("hcl", "many labels", "a" + " l" * ((CAP - 10) // 2) + " {}\n"),
    ("hcl", "nested blocks, many times", fill("", "a {\n" * 150 + "}\n" * 150)),
    ("hcl", "unterminated heredocs", fill("a = <<A\n", "<<A\n")),
    ("hcl", "comments", fill("", "/* */")),
    ("hcl", "deep lists", "a = " + "[" * (CAP - 4)),
    ("hcl", "blocks of 200 labels, each with a distinct first label",
     "".join("a%d" % i + " b" * 199 + " {}\n" for i in range(2576))),
    ("hcl", "the same, the most the table count allows",
     "".join("a%d" % i + " b" * 199 + " {}\n" for i in range(1000))),
]


def padded(text, cap):
    """`text` and a comment line that brings it to `cap` bytes."""
    room = cap - len(text.encode()) - 2
    return text + "#" + "x" * room + "\n" if room >= 0 else text


def scaled(n, cap):
    """A count `n` meant for 1 MiB, scaled to `cap` bytes."""
    return n * cap // CAP


def numbered(head, unit, tail, cap):
    """head + unit % 0, unit % 1, ... as many as fit + tail, at most `cap` bytes."""
    parts, size, i = [head], len(head) + len(tail), 0
    while size + len(unit % i) <= cap:
        parts.append(unit % i)
        size += len(unit % i)
        i += 1
    return "".join(parts) + tail


BOM = "\ufeff"  # three bytes in UTF-8

# The YAML shapes, each made at a given size: at 1 MiB each is read or
# refused within YAML_TIME_BOUND_MS and the memory bound, and takes at most
# YAML_GROWTH times as long as at 64 KiB. Counts meant for 1 MiB are scaled.
YAML_SHAPES = [
    # Tags and their % escapes
    ("tag ending in a bad % escape", lambda cap: "a: !" + "!" * (cap - 5) + "%"),
    ("tag of many % escapes", lambda cap: fill("a: !", "x%41", " b\n", cap)),
    ("tags of 42 % escapes", lambda cap: fill("a:\n", "- !" + "%41" * 42 + " b\n", cap=cap)),
    ("tag with a bad % escape across [ ] (fuzz)",
     lambda cap: fill("", "!", "hhhhhhhh[hhhhhhhh%h[[hhhhhh-hhhhhhSE", cap)),
    ("tags across ] and : to a bad % escape (fuzz)",
     lambda cap: fill("", "!" + "h" * 19 + "]h:hh", "%hhhh`SE", cap)),
    ("unclosed verbatim tag", lambda cap: "a: !<" + "h" * (cap - 5)),
    ("bad escapes after ]", lambda cap: fill("a:\n", "- !" + ("h" * 19 + "]") * 6 + "%hh\n", cap=cap)),
    ("byte order mark before a tag of ! ending in %", lambda cap: BOM + "!" * (cap - 4) + "%"),
    # Flow collections
    ("numbers in a flow sequence in a flow sequence", lambda cap: fill("a: [[", "1,", "1]]\n", cap)),
    ("numbers in a flow sequence on a line of its own", lambda cap: fill("a:\n  [", "1,", "1]\n", cap)),
    ("flow mapping of nested mappings at the top",
     lambda cap: numbered("{", "a%d: {b: {c: {}}},", "}", cap)),
    ("flow sequence of numbers", lambda cap: fill("a: [", "1,", "1]\n", cap)),
    ("byte order mark before [ repeated", lambda cap: BOM + "[" * (cap - 3)),
    ("byte order mark before a flow mapping",
     lambda cap: BOM + numbered("{", "k%d: 1, ", "k: 1}\n", cap - 3)),
    ("quote in a plain scalar in a flow sequence, then numbers",
     lambda cap: fill("[a ', ", "1, ", "1]\n", cap)),
    ("deep flow nesting", lambda cap: "{a: " * (cap // 4)),
    ("{ after a plain scalar, repeated (fuzz)", lambda cap: "{a" * (cap // 2)),
    ("{ after an anchor, repeated (fuzz)", lambda cap: "{&a" * (cap // 3)),
    ("{&\" and a byte order mark before %, repeated (fuzz)",
     lambda cap: ("{&\"" + BOM + "%") * (cap // 7)),
    # Line breaks and blanks
    ("line breaks in a plain scalar", lambda cap: fill("a: x", "\n", " y", cap)),
    ("block literal and empty lines", lambda cap: fill("a: |\n  x\n", "\n", cap=cap)),
    ("block literal, 100,000 empty lines, a key",
     lambda cap: padded("a: |\n  x\n" + "\n" * scaled(100000, cap) + "b: 1\n", cap)),
    ("100 line breaks per scalar", lambda cap: fill("a:\n", "- x" + "\n" * 100 + "  y\n", cap=cap)),
    ("blank lines between keys", lambda cap: fill("a: 1", "\n", "b: 2\n", cap)),
    ("4096 blanks after tags", lambda cap: fill("a:\n", "- !t" + " " * 4096 + "x\n", cap=cap)),
    ("64 blanks after tags", lambda cap: fill("a:\n", "- !t" + " " * 64 + "x\n", cap=cap)),
    ("64 blanks after anchors", lambda cap: fill("a:\n", "- &t" + " " * 64 + "x\n", cap=cap)),
    ("one run of blanks after a tag", lambda cap: "a: !t" + " " * (cap - 8) + "x\n"),
    ("one run of blanks after an anchor", lambda cap: "a: &t" + " " * (cap - 8) + "x\n"),
    # Directives and documents
    ("line beginning with %", lambda cap: "%" + "x" * (cap - 1)),
    ("one directive line", lambda cap: "%TAG !e! tag:" + "x" * (cap - 24) + ":\n---\na: 1\n"),
    ("many documents", lambda cap: fill("a: 1\n", "---\n", cap=cap)),
    ("200,000 documents", lambda cap: padded("a: 1\n" + "---\n" * scaled(200000, cap), cap)),
    # Names, keys and scalars
    ("long anchor name", lambda cap: "a: &" + "a" * (cap - 10) + " x\n"),
    ("undefined long alias", lambda cap: "a: *" + "a" * (cap - 5) + "\n"),
    ("long plain key", lambda cap: "a" * (cap - 5) + ": 1\n"),
    ("many short keys", lambda cap: fill("", "k: 1\n", cap=cap)),
    ("double-quoted escapes", lambda cap: fill('a: "', "\\x41", '"\n', cap)),
    ("long alias used as a key",
     lambda cap: "a: &k " + "x" * scaled(200000, cap) + "\n" + "*k : 1\n" * scaled(120000, cap)),
    ("block sequence of numbers", lambda cap: fill("a:\n", "- 1\n", cap=cap)),
]


def make_home(root, name, ext, text):
    home = os.path.join(root, name)
    config = os.path.join(home, ".pellorin", "config")
    os.makedirs(config)
    for sub in ("logs", "hosts"):
        os.makedirs(os.path.join(home, ".pellorin", sub))
    path = os.path.join(config, ".config." + ext)
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)
    return home, path


def clean_env(home):
    env = {k: v for k, v in os.environ.items()
           if k not in ("CONFIGHOME", "HOSTSDIRECTORY", "LOGSDIRECTORY", "CONFIGDIRECTORY",
                        "LOGLEVEL", "LOGFILE")}
    env["HOME"] = home
    return env


def outcome(binary, home, path, timeout=None):
    """What --config says of the file, and the seconds it took."""
    start = time.monotonic()
    try:
        r = subprocess.run([binary, "--config", path, "load"], env=clean_env(home),
                           capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return "timed out", time.monotonic() - start
    seconds = time.monotonic() - start
    if r.returncode == 0:
        return "read", seconds
    text = r.stderr.strip()
    cut = text.find(": not valid ")
    return (text[cut + 2:] if cut >= 0 else text)[:70] + f" (exit {r.returncode})", seconds


def largest_accepted(binary, root, make, low, high):
    """The largest n in [low, high) whose file make(n) is read, by bisection."""
    home, path = make_home(root, "bisect%d" % len(os.listdir(root)), "yaml", "")
    while high - low > 1:
        mid = (low + high) // 2
        text = make(mid)
        with open(path, "w") as f:
            f.write(text)
        ok = len(text) <= CAP and outcome(binary, home, path)[0] == "read"
        low, high = (mid, high) if ok else (low, mid)
    return low


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True, type=os.path.abspath)
    ap.add_argument("--tools", help="the directory with alternate and maxrss")
    ap.add_argument("--rounds", type=int, default=10)
    ap.add_argument("--explore", action="store_true")
    args = ap.parse_args()
    root = tempfile.mkdtemp(prefix="pellorin-worst-")
    try:
        return run(args, root)
    finally:
        subprocess.run(["rm", "-rf", root])


def run(args, root):
    # (format, name, text at 1 MiB, text at 64 KiB or None)
    shapes = [(ext, name, text, None) for ext, name, text in SHAPES]
    shapes += [("yaml", name, make(CAP), make(SMALL)) for name, make in YAML_SHAPES]
    for ext, name, text, _ in shapes:
        assert len(text.encode()) <= CAP, name
    # The largest alias files the budget allows.
    scalar = '"' + "x" * 100000 + '"'
    alias_shapes = [
        ("one big scalar", lambda n: alias_file(scalar, "*a", n)),
        ("a list of 1000 numbers", lambda n: alias_file("[" + ",".join(["1"] * 1000) + "]", "*a", n)),
        ("a mapping of 1000 keys", lambda n: alias_file(
            "{" + ", ".join("k%d: 1" % i for i in range(1000)) + "}", "*a", n)),
        ("a big scalar as a key", lambda n: alias_file("x" * 100000, "*a", n, key=True)),
    ]
    for name, make in alias_shapes:
        n = largest_accepted(args.binary, root, make, 0, 100000)
        shapes.append(("yaml", f"aliases of {name}: the most allowed ({n})", make(n), None))
        shapes.append(("yaml", f"aliases of {name}: one more", make(n + 1), None))

    # Each run is timed under its key: s0, s1... and s0-64k... for the texts
    # at 64 KiB.
    homes, runs = [], []
    for i, (ext, name, text, small) in enumerate(shapes):
        home, path = make_home(root, f"s{i}", ext, text)
        homes.append((ext, name, home, path))
        runs.append((f"s{i}", home))
        if small is not None:
            runs.append((f"s{i}-64k", make_home(root, f"s{i}-64k", ext, small)[0]))
    empty = os.path.join(root, "empty")
    os.makedirs(empty)
    subprocess.run([args.binary, "load"], env=clean_env(empty), capture_output=True, check=True)

    if args.explore:
        for ext, name, home, path in homes:
            what, seconds = outcome(args.binary, home, path, timeout=10)
            print(f"| {ext} | {name} | {what} | {seconds * 1000:.0f} ms |", flush=True)
        return

    print(f"\n== settings files at 1 MiB: the worst shapes, {args.rounds} rounds "
          f"(bound: {YAML_TIME_BOUND_MS} ms for YAML, {TIME_BOUND_MS} ms for the others, "
          f"{MEMORY_BOUND_KIB // 1024} MiB; a YAML shape at most {YAML_GROWTH} times as slow "
          f"at 1 MiB as at 64 KiB)")
    # alternate takes 32 commands at most: the shapes go in batches, each
    # with the reference.
    times = {}
    for first in range(0, len(runs), 24):
        tsv = os.path.join(root, "times%d.tsv" % first)
        command = ["-r", str(args.rounds), "-w", "2", "-o", tsv, "--", "no settings file",
                   "/usr/bin/env", "HOME=" + empty, args.binary, "load"]
        for key, home in runs[first:first + 24]:
            command += ["--", key, "/usr/bin/env", "HOME=" + home, args.binary, "load"]
        subprocess.run([os.path.join(args.tools, "alternate")] + command, check=True,
                       stdout=subprocess.DEVNULL)
        with open(tsv) as f:
            for line in f:
                fields = line.rstrip("\n").split("\t")
                try:
                    times.setdefault(fields[1], []).append(float(fields[2]))
                except (IndexError, ValueError):
                    pass  # a header line
    base = statistics.median(times["no settings file"])
    print(f"no settings file: {base:.1f} ms (median)\n")
    print("| format | shape | outcome | median ms | largest ms | peak KiB | median ms at 64 KiB "
          "| 1 MiB / 64 KiB | within the bounds |")
    print("|---|---|---|---:|---:|---:|---:|---:|---|")
    worst_time = worst_memory = 0
    slowest = {"yaml": 0, "other": 0}
    steepest = 0
    for i, (ext, name, home, path) in enumerate(homes):
        what, _ = outcome(args.binary, home, path)
        ms = times[f"s{i}"]
        median = statistics.median(ms)
        peak = subprocess.run([os.path.join(args.tools, "maxrss"), "3", "/usr/bin/env",
                               "HOME=" + home, args.binary, "load"],
                              capture_output=True, text=True, check=True).stdout.split()[2]
        kind = "yaml" if ext == "yaml" else "other"
        bound = YAML_TIME_BOUND_MS if kind == "yaml" else TIME_BOUND_MS
        within = median <= bound and int(peak) <= MEMORY_BOUND_KIB
        small = growth = ""
        if f"s{i}-64k" in times:
            small_median = statistics.median(times[f"s{i}-64k"])
            steepest = max(steepest, median / small_median)
            within = within and median <= YAML_GROWTH * small_median
            small, growth = f"{small_median:.1f}", f"{median / small_median:.1f}"
        worst_time, worst_memory = max(worst_time, max(ms)), max(worst_memory, int(peak))
        slowest[kind] = max(slowest[kind], median)
        print(f"| {ext} | {name} | {what} | {median:.1f} | {max(ms):.1f} | "
              f"{peak} | {small} | {growth} | {'yes' if within else 'NO'} |")
    print(f"\nslowest run: {worst_time:.1f} ms; largest peak: {worst_memory} KiB")
    # The figures scripts/bench checks, one a line.
    figures = [
        ("slowest YAML shape, median ms", slowest["yaml"], YAML_TIME_BOUND_MS),
        ("slowest other shape, median ms", slowest["other"], TIME_BOUND_MS),
        ("largest peak KiB", worst_memory, MEMORY_BOUND_KIB),
        ("steepest YAML shape, 1 MiB / 64 KiB", steepest, YAML_GROWTH),
    ]
    for what, figure, limit in figures:
        print(f"{what}: {figure:.1f} (bound {limit})")
    return 0 if all(figure <= limit for _, figure, limit in figures) else 1


if __name__ == "__main__":
    sys.exit(main())
