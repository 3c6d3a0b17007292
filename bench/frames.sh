#!/usr/bin/env bash
# Times `quellor-cli inspect --frames` (every frame read and checked) against reading
# the whole file with `cat FILE >/dev/null`, warm (the file in the page cache) and cold
# (its pages dropped from the cache before each run with posix_fadvise, no root
# needed), with hyperfine. The clip: ffmpeg's 1280x720 MJPEG at high quality with PCM,
# QUELLOR_BENCH_SECONDS long (default 30, 377 MB; the noise keeps its frames at a camera's 500 KB), made once in a disk folder.
# Usage: bench/frames.sh [BUILD_DIR]   (default: build); QUELLOR_BENCH_DIR=FOLDER puts
# the clip there (a disk, not a tmpfs, for the cold figures); QUELLOR_BENCH_RUNS.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cli=$build/app/quellor-cli
[ -x "$cli" ] || { echo "no quellor-cli at $cli (build first)" >&2; exit 2; }
command -v hyperfine >/dev/null || { echo "hyperfine is missing" >&2; exit 2; }
runs=${QUELLOR_BENCH_RUNS:-10}
seconds=${QUELLOR_BENCH_SECONDS:-30}

base=${QUELLOR_BENCH_DIR:-/var/tmp}
work=$(mktemp -d "$base/quellor-frames-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
clip=$work/clip.avi
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc=size=1280x720:rate=25,noise=alls=20:allf=t" -f lavfi -i sine=sample_rate=48000 \
  -t "$seconds" -c:v mjpeg -q:v 2 -c:a pcm_s16le "$clip"
ls -l "$clip"
"$cli" inspect --frames "$clip" | tail -n 2

drop="/usr/bin/python3 $root/bench/drop_cached.py $clip"
echo "-- warm"
hyperfine --warmup 3 --runs "$runs" -n "cat" "cat $clip >/dev/null" -n "inspect --frames" "$cli inspect --frames $clip"
echo "-- cold"
hyperfine --runs "$runs" --prepare "$drop" -n "cat" "cat $clip >/dev/null" -n "inspect --frames" "$cli inspect --frames $clip"
echo "-- A: inspect --frames, B: cat, in turn (warm, then cold)"
/usr/bin/python3 "$root/bench/pairs.py" "$runs" "$cli inspect --frames $clip" "cat $clip"
/usr/bin/python3 "$root/bench/pairs.py" "$runs" "$cli inspect --frames $clip" "cat $clip" "$drop"
echo "-- plain inspect, warm, for scale"
hyperfine -N --warmup 3 --runs "$runs" -n "inspect" "$cli inspect $clip"
