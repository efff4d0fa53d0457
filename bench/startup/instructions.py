#!/usr/bin/env python3
"""Counts the instructions a command runs, under callgrind, split into the
parts of a process's life. Instruction counts repeat to the instruction from
run to run, whatever the load of the machine, so they show what a change to
start-up gained where wall times cannot.

    instructions.py [--out DIR] -- NAME PROGRAM [ARG...] [-- NAME PROGRAM [ARG...]]...

Each command runs with standard output on /dev/null and must exit with
status 0. Prints a Markdown
table: per command the total, the static initialisers (every
_GLOBAL__sub_I_ function, inclusive), main (inclusive), exit (inclusive: the
exit handlers, the destructors of static objects and the flush of stdio) and
the rest (the C library's own start-up before main). With --out, the
callgrind files stay there. Standard library and valgrind only."""
import os
import re
import subprocess
import sys
import tempfile

LINE = re.compile(r"^\s*([\d,]+) \([^)]*\)\s+(?:\S+:)?(.+?) \[")


def inclusive_costs(profile):
    """Function name -> inclusive instruction count, from callgrind_annotate."""
    out = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", profile],
                         check=True, capture_output=True, text=True).stdout
    costs = {}
    for line in out.splitlines():
        m = LINE.match(line)
        if m:
            costs.setdefault(m.group(2), int(m.group(1).replace(",", "")))
    return costs


def total_cost(profile):
    with open(profile, encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.startswith("totals:") or line.startswith("summary:"):
                return int(line.split()[1])
    raise RuntimeError(f"{profile}: no totals")


def measure(name, argv, directory):
    profile = os.path.join(directory, f"callgrind.{re.sub(r'[^A-Za-z0-9_.-]', '_', name)}")
    with open(os.devnull, "w") as null:
        run = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={profile}",
                              *argv], stdout=null, stderr=subprocess.PIPE, text=True)
    if run.returncode != 0:
        sys.stderr.write(run.stderr)
        raise RuntimeError(f"{name}: exit status {run.returncode}")
    costs = inclusive_costs(profile)
    total = total_cost(profile)
    static_init = sum(c for f, c in costs.items() if f.startswith("_GLOBAL__sub_I"))
    main = costs.get("main", 0)
    at_exit = costs.get("exit", 0)
    return total, static_init, main, at_exit, total - static_init - main - at_exit


def commands(words):
    """The (name, argv) pairs of NAME PROGRAM [ARG...] groups, each after "--"."""
    groups, current = [], None
    for word in words:
        if word == "--":
            current = []
            groups.append(current)
        elif current is None:
            raise SystemExit(__doc__)
        else:
            current.append(word)
    if not groups or any(len(g) < 2 for g in groups):
        raise SystemExit(__doc__)
    return [(g[0], g[1:]) for g in groups]


def main(argv):
    directory = None
    if len(argv) > 1 and argv[0] == "--out":
        directory, argv = argv[1], argv[2:]
    pairs = commands(argv)
    directory = directory or tempfile.mkdtemp()
    os.makedirs(directory, exist_ok=True)
    print("| command | instructions | static initialisers | main | exit | C library start-up |")
    print("|---|---:|---:|---:|---:|---:|")
    for name, command in pairs:
        figures = measure(name, command, directory)
        print(f"| {name} | " + " | ".join(f"{n:,}" for n in figures) + " |")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
