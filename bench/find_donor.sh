#!/usr/bin/env bash
# quellor-cli find-donor on a folder of 500 clips, warm cache, with hyperfine: 480 ffmpeg
# clips of ten kinds (sizes, frame rates, MJPEG, MPEG-4 and H.264, audio on and off),
# 48 of each, and 20 OpenDML files of 1.2 GiB (sparse, made by make_avi, 300 KiB
# frames), against a 10 s clip whose header is zeroed. Then the same clips inspected whole, for what reading
# only the headers saves, and find-donor's peak memory.
# Usage: bench/find_donor.sh [BUILD_DIR]   (default: build; needs quellor-cli and make_avi)
set -euo pipefail
source "$(dirname "$0")/bench_common.sh" "${1:-}" hyperfine ffmpeg /usr/bin/time

work=$(mktemp -d "${TMPDIR:-/tmp}/quellor-donor-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
clips=$work/clips
mkdir -p "$clips"

record() {  # NAME SIZE RATE CODEC AUDIO(0/1) SECONDS
  local audio=()
  [ "$5" = 1 ] && audio=(-f lavfi -i sine=sample_rate=44100 -c:a pcm_s16le)
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc=size=$2:rate=$3" "${audio[@]}" -t "$6" -c:v "$4" "$work/$1.avi"
}
kinds=(
  "mj320a 320x240 25 mjpeg 1" "mj320 320x240 25 mjpeg 0" "mj640a 640x480 25 mjpeg 1"
  "mj320a30 320x240 30 mjpeg 1" "mj640 640x480 30 mjpeg 0" "m4320a 320x240 25 mpeg4 1"
  "m4640 640x480 25 mpeg4 0" "m4640a30 640x480 30 mpeg4 1" "m4320 320x240 30 mpeg4 0"
  "h264a 320x240 25 libx264 1"
)
for kind in "${kinds[@]}"; do
  # shellcheck disable=SC2086
  set -- $kind
  record "$1" "$2" "$3" "$4" "$5" 2
  for i in $(seq -w 1 48); do cp "$work/$1.avi" "$clips/$1-$i.avi"; done
done
"$make_avi" opendml "$work/large.avi" 1200 300
for i in $(seq -w 1 20); do cp --sparse=always "$work/large.avi" "$clips/large-$i.avi"; done

record target 320x240 25 mjpeg 1 10
length=$("$cli" read "$work/target.avi" | sed -n 's/.*header length to set is : //p')
head -c "$length" /dev/zero | dd of="$work/target.avi" conv=notrunc status=none

count=$(find "$clips" -name '*.avi' | wc -l)
echo "== $count clips, $(du -sh --apparent-size "$clips" | cut -f1) ($(du -sh "$clips" | cut -f1) on disk)"
"$cli" find-donor "$work/target.avi" "$clips" >"$work/ranking.txt" || true
echo "best: $(head -n 1 "$work/ranking.txt" | cut -c1-120)"
head -n 1 "$work/ranking.txt" | grep -q "/mj320a-[0-9]*\.avi: fits" ||
  { echo "the best candidate is not a clip of the target's settings" >&2; exit 1; }
echo "fit: $(grep -c ': fits' "$work/ranking.txt"); misfits: $(grep -c ': does not fit' "$work/ranking.txt")"

hyperfine -N --warmup 3 --runs "${QUELLOR_BENCH_RUNS:-30}" \
  -n "find-donor, $count clips" "$cli find-donor $work/target.avi $clips" \
  -n "find-donor --json, $count clips" "$cli find-donor --json $work/target.avi $clips"
# What reading each clip whole would cost: the structure reader's walk of every one.
hyperfine -N --warmup 1 --runs "${QUELLOR_BENCH_WHOLE_RUNS:-5}" -i \
  -n "inspect, the same $count clips whole" "bash -c '$cli inspect $clips/*.avi >/dev/null'"
/usr/bin/time -f "find-donor peak memory: %M KiB resident, %e s" "$cli" find-donor "$work/target.avi" "$clips" >/dev/null
