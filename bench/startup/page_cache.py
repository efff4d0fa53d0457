#!/usr/bin/env python3
"""How the page cache holds each file: how many of its 4 KiB pages sit in
small pages and how many in large folios (compound pages).

    page_cache.py FILE...

A file the linker has just written is held mostly in small pages; a copy
(cp, cmake --install) is held in large folios, which the kernel maps many
pages at a time when a process faults on them. That is why start-up is timed
on an installed copy. The file is mapped and read in full first, so every
page is cached. Needs root (/proc/kpageflags and the page frame numbers of
/proc/self/pagemap); prints a Markdown table. Standard library only."""
import mmap
import os
import struct
import sys

PAGE = 4096
COMPOUND_HEAD, COMPOUND_TAIL = 15, 16  # bits of /proc/kpageflags


def mapping_start(path):
    real = os.path.realpath(path)
    with open("/proc/self/maps", encoding="utf-8", errors="replace") as maps:
        for line in maps:
            if line.rstrip("\n").endswith(" " + real):
                return int(line.split("-", 1)[0], 16)
    raise RuntimeError(f"{path}: mapping not found")


def count(path):
    fd = os.open(path, os.O_RDONLY)
    try:
        size = os.fstat(fd).st_size
        view = mmap.mmap(fd, size, prot=mmap.PROT_READ)
    finally:
        os.close(fd)
    pages = (size + PAGE - 1) // PAGE
    for i in range(pages):
        view[i * PAGE]  # fault every page in
    start = mapping_start(path)
    small = large = 0
    with open("/proc/self/pagemap", "rb") as pagemap, open("/proc/kpageflags", "rb") as flags:
        for i in range(pages):
            pagemap.seek((start // PAGE + i) * 8)
            entry = struct.unpack("Q", pagemap.read(8))[0]
            if not entry >> 63:
                continue  # not present
            flags.seek((entry & ((1 << 55) - 1)) * 8)
            bits = struct.unpack("Q", flags.read(8))[0]
            if bits >> COMPOUND_HEAD & 1 or bits >> COMPOUND_TAIL & 1:
                large += 1
            else:
                small += 1
    view.close()
    return pages, small, large


def main(paths):
    if os.geteuid() != 0:
        print("skipped: reading page flags needs root")
        return 0
    print("| file | pages | in small pages | in large folios |")
    print("|---|---:|---:|---:|")
    for path in paths:
        pages, small, large = count(path)
        print(f"| {path} | {pages} | {small} | {large} |")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
