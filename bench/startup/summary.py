#!/usr/bin/env python3
"""Pools the run times of hyperfine JSON exports (one per round) by command
name and prints, for each command, the number of runs, the median, the 10th
and 90th percentiles and the ratio of its median to the baseline's median.

    summary.py BASELINE_NAME ROUND.json...

Standard library only. Exits 1 when the baseline has no runs."""
import json
import statistics
import sys


def percentile(sorted_times, fraction):
    index = round(fraction * (len(sorted_times) - 1))
    return sorted_times[index]


def pooled_times(paths):
    times = {}
    order = []
    for path in paths:
        with open(path, encoding="utf-8") as f:
            for result in json.load(f)["results"]:
                name = result["command"]
                if name not in times:
                    times[name] = []
                    order.append(name)
                times[name].extend(result["times"])
    return order, times


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    baseline, paths = argv[1], argv[2:]
    order, times = pooled_times(paths)
    if baseline not in times:
        print(f"summary: no runs of {baseline}", file=sys.stderr)
        return 1
    base = statistics.median(times[baseline])
    print(f"| command | runs | median ms | p10 ms | p90 ms | median / {baseline} |")
    print("|---|---:|---:|---:|---:|---:|")
    for name in order:
        t = sorted(times[name])
        median = statistics.median(t)
        print(f"| {name} | {len(t)} | {median * 1e3:.3f} | {percentile(t, 0.1) * 1e3:.3f} "
              f"| {percentile(t, 0.9) * 1e3:.3f} | {median / base:.2f} |")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
