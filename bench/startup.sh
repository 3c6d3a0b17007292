#!/usr/bin/env bash
# Whole-process start-up of the window program: the median time from start to its
# window being mapped, over repeated cold starts (a new process each time) on a virtual
# X display of its own, and the median and largest peak resident memory.
# Usage: bench/startup.sh [BUILD-DIR] [RUNS] [PROGRAM]    (default: build, 30 runs, quellor;
# quellor-rescue for Quellor Rescue)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-30}
program=${3:-quellor}

if [ -z "${QUELLOR_BENCH_XVFB:-}" ]; then
  export QUELLOR_BENCH_XVFB=1
  # -noreset: the server would otherwise reset, refusing connections for a moment,
  # each time its last client leaves.
  exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp -noreset" "$0" "$build" "$runs" "$program"
fi

app="$build/app/$program"
[ -x "$app" ] || { echo "startup: build the program first ($app is missing)" >&2; exit 1; }
probe="$build/bench-startup-probe"
c++ -std=c++17 -O2 -o "$probe" "$root/bench/startup_probe.cpp" -lX11

"$probe" "$app" "$program" >/dev/null  # one unmeasured start: fonts and libraries into the page cache
times=() rss=()
for _ in $(seq 1 "$runs"); do
  read -r ms kib < <("$probe" "$app" "$program")
  times+=("$ms")
  rss+=("$kib")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
max() { printf '%s\n' "$@" | sort -n | tail -n 1; }
echo "program:            $app"
echo "runs:               $runs"
echo "start to mapped:    median $(median "${times[@]}") ms (min $(printf '%s\n' "${times[@]}" | sort -n | head -n 1), max $(max "${times[@]}"))"
echo "peak RSS:           median $(median "${rss[@]}") KiB (max $(max "${rss[@]}"))"
