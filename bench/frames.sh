#!/usr/bin/env bash
# Times `quellor-cli inspect --frames` (every frame read and checked) against reading
# the whole file with `cat FILE >/dev/null`, cold (the clip's pages dropped from the
# cache before each run with posix_fadvise, no root needed) and warm, with hyperfine
# (its user and system times are the processor's) and in turn with cat (bench/pairs.py:
# the ratio that holds while a shared machine's load drifts). The warm runs find the
# cache as inspect --frames' own cold read left it, which is what a user's second look
# finds too. The clip: ffmpeg's 1280x720 MJPEG at high quality with PCM,
# QUELLOR_BENCH_SECONDS long (default 30, 377 MB; the noise keeps its frames at a
# camera's 500 KB). Then ffmpeg's other codings the check knows (MPEG-4, H.264, DV, and
# PCM sound and silence beside a small MJPEG), warm, in turn with cat and with plain
# `inspect` (the structure's walk alone, which inspect --frames makes first).
# Each section starts with the machine's load (uptime).
# Usage: bench/frames.sh [BUILD_DIR]   (default: build); QUELLOR_BENCH_DIR=FOLDER puts
# the clips there (a disk, not a tmpfs, for the cold figures); QUELLOR_BENCH_RUNS.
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
pairs="/usr/bin/python3 $root/bench/pairs.py"
noise="noise=alls=20:allf=t"
make() { ffmpeg -nostdin -v error -y "$@"; }

clip=$work/clip.avi
make -f lavfi -i "testsrc=size=1280x720:rate=25,$noise" -f lavfi -i sine=sample_rate=48000 \
  -t "$seconds" -c:v mjpeg -q:v 2 -c:a pcm_s16le "$clip"
ls -l "$clip"
"$cli" inspect --frames "$clip" | tail -n 2

drop="/usr/bin/python3 $root/bench/drop_cached.py $clip"
echo "-- cold; $(uptime)"
hyperfine --runs "$runs" --prepare "$drop" -n "cat" "cat $clip >/dev/null" -n "inspect --frames" "$cli inspect --frames $clip"
echo "-- cold, A: inspect --frames, B: cat, in turn"
$pairs "$runs" "$cli inspect --frames $clip" "cat $clip" "$drop"
$drop
"$cli" inspect --frames "$clip" >/dev/null
echo "-- warm, the cache as inspect --frames filled it; $(uptime)"
hyperfine -N --warmup 3 --runs "$runs" -n "cat" "cat $clip" -n "inspect --frames" "$cli inspect --frames $clip" \
  -n "inspect" "$cli inspect $clip"
echo "-- warm, A: inspect --frames, B: cat, in turn"
$pairs "$runs" "$cli inspect --frames $clip" "cat $clip"

# The other codings, 10 s each (PCM: 5 minutes of 48 kHz stereo beside 1 fps of MJPEG).
make -f lavfi -i "testsrc=size=1280x720:rate=25,$noise" -f lavfi -i sine=sample_rate=48000 -t 10 \
  -c:v mpeg4 -q:v 1 -c:a pcm_s16le "$work/mpeg4.avi"
make -f lavfi -i "testsrc=size=1280x720:rate=25,$noise" -f lavfi -i sine=sample_rate=48000 -t 10 \
  -c:v libx264 -preset ultrafast -qp 4 -c:a pcm_s16le "$work/h264.avi"
make -f lavfi -i "testsrc=size=720x576:rate=25,$noise" -f lavfi -i sine=sample_rate=48000 -t 30 \
  -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le "$work/dv.avi"
make -f lavfi -i testsrc=size=160x120:rate=1 -f lavfi -i sine=sample_rate=48000 -ac 2 -t 300 \
  -c:v mjpeg -q:v 31 -c:a pcm_s16le "$work/pcm-sound.avi"
make -f lavfi -i testsrc=size=160x120:rate=1 -f lavfi -i anullsrc=sample_rate=48000:channel_layout=stereo -t 300 \
  -c:v mjpeg -q:v 31 -c:a pcm_s16le "$work/pcm-silence.avi"
for name in mpeg4 h264 dv pcm-sound pcm-silence; do
  file=$work/$name.avi
  echo "-- $name, $(stat -c %s "$file") bytes, warm; $(uptime)"
  "$cli" inspect --frames "$file" | tail -n 2 | head -n 1
  hyperfine -N --warmup 3 --runs "$runs" -n "cat" "cat $file" -n "inspect --frames" "$cli inspect --frames $file" \
    -n "inspect" "$cli inspect $file" 2>&1 | grep -E '^(Benchmark|  Time)'
  echo "A: inspect --frames, B: cat; then B: inspect"
  $pairs "$runs" "$cli inspect --frames $file" "cat $file"
  $pairs "$runs" "$cli inspect --frames $file" "$cli inspect $file"
done
