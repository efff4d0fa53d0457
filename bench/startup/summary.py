#!/usr/bin/env python3
"""Pools the run times of hyperfine JSON exports (one per round) by command
name and prints, for each command, the number of runs, the median, the 10th
and 90th percentiles, the mean user and system CPU times and the ratio of its
median to the baseline's median.

    summary.py BASELINE_NAME ROUND.json...

Standard library only. Exits 1 when the baseline has no runs."""
import json
import statistics
import sys


def percentile(sorted_times, fraction):
    index = round(fraction * (len(sorted_times) - 1))
    return sorted_times[index]


def pooled_times(paths):
    """Command names in first-seen order; wall times per name; and per name
    the run-weighted sums of user and system time."""
    times, cpu, order = {}, {}, []
    for path in paths:
        with open(path, encoding="utf-8") as f:
            for result in json.load(f)["results"]:
                name = result["command"]
                if name not in times:
                    times[name] = []
                    cpu[name] = [0.0, 0.0]
                    order.append(name)
                runs = len(result["times"])
                times[name].extend(result["times"])
                cpu[name][0] += result["user"] * runs
                cpu[name][1] += result["system"] * runs
    return order, times, cpu


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    baseline, paths = argv[1], argv[2:]
    order, times, cpu = pooled_times(paths)
    if baseline not in times:
        print(f"summary: no runs of {baseline}", file=sys.stderr)
        return 1
    base = statistics.median(times[baseline])
    print(f"| command | runs | median ms | p10 ms | p90 ms | user ms | sys ms "
          f"| median / {baseline} |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    for name in order:
        t = sorted(times[name])
        median = statistics.median(t)
        user, system = (c / len(t) * 1e3 for c in cpu[name])
        print(f"| {name} | {len(t)} | {median * 1e3:.3f} | {percentile(t, 0.1) * 1e3:.3f} "
              f"| {percentile(t, 0.9) * 1e3:.3f} | {user:.3f} | {system:.3f} "
              f"| {median / base:.2f} |")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
