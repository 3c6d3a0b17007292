#!/usr/bin/python3
"""Runs two commands in turn, A B A B ..., each with its output to /dev/null, and prints
each one's median wall time and the median of the ratios A/B pair by pair: a ratio that
holds while a shared machine's speed drifts. An optional PREPARE command runs before
each run, untimed.

usage: pairs.py RUNS "COMMAND A" "COMMAND B" [PREPARE]
"""
import shlex
import statistics
import subprocess
import sys
import time

runs, a, b = int(sys.argv[1]), shlex.split(sys.argv[2]), shlex.split(sys.argv[3])
prepare = shlex.split(sys.argv[4]) if len(sys.argv) > 4 else None


def timed(argv):
    if prepare:
        subprocess.run(prepare, check=True)
    start = time.perf_counter()
    subprocess.run(argv, stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


timed(a), timed(b)  # warm-up
pairs = [(timed(a), timed(b)) for _ in range(runs)]
ratios = sorted(x / y for x, y in pairs)
print(f"A median {statistics.median(x for x, _ in pairs) * 1000:.1f} ms, "
      f"B median {statistics.median(y for _, y in pairs) * 1000:.1f} ms, "
      f"A/B median {statistics.median(ratios):.2f} (min {ratios[0]:.2f}, max {ratios[-1]:.2f}) over {runs} pairs")
