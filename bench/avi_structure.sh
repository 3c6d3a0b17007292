#!/usr/bin/env bash
# quellor-cli inspect against ffprobe counting packets (what a full read costs), warm
# cache, with hyperfine: on a 2 s ffmpeg clip and on OpenDML files over 1 GiB with two
# RIFFs (made sparse by make_avi: only its headers and indexes take room). Then the
# peak memory of inspecting a file of a million chunks.
# Usage: bench/avi_structure.sh [BUILD_DIR]   (default: build; needs quellor-cli and make_avi)
set -euo pipefail
source "$(dirname "$0")/bench_common.sh" "${1:-}" hyperfine ffmpeg ffprobe /usr/bin/time

work=$(mktemp -d "${TMPDIR:-/tmp}/quellor-avi-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

ffprobe_count() {
  ffprobe -v error -count_packets -show_entries stream=nb_read_packets -of csv=p=0 -f avi "$1" | tr '\n' ' '
}
# The model's data chunks per stream, from the JSON document.
model_count() {
  "$cli" inspect --json "$1" | sed -n 's/^ *"data_chunks": \([0-9]*\),$/\1/p' | tr '\n' ' '
}
compare() {
  local name=$1 file=$2 runs=$3
  echo "== $name: $(du -h --apparent-size "$file" | cut -f1) ($(du -h "$file" | cut -f1) on disk)"
  "$cli" inspect "$file" | grep -aE '^  (RIFF|verdict)'
  local ours theirs
  ours=$(model_count "$file")
  theirs=$(ffprobe_count "$file")
  echo "data chunks per stream: quellor-cli $ours; ffprobe $theirs"
  [ "$ours" = "$theirs" ] || { echo "the counts differ" >&2; exit 1; }
  hyperfine -N --warmup 3 --runs "$runs" \
    -n "quellor-cli inspect" "$cli inspect $file" \
    -n "ffprobe -count_packets" "ffprobe -v error -count_packets -show_entries stream=nb_read_packets -f avi $file"
}

ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=640x480:rate=25 -f lavfi -i sine=sample_rate=44100 -t 2 \
  -c:v mjpeg -c:a pcm_s16le "$work/clip.avi"
compare "2 s clip (ffmpeg, MJPEG and PCM)" "$work/clip.avi" "${QUELLOR_BENCH_RUNS:-200}"

# Frames of 100 KiB (640x480 MJPEG) and of 300 KiB (1080p MJPEG): the walk costs a read
# per frame, a full read costs the bytes.
for kib in 100 300; do
  "$make_avi" opendml "$work/large.avi" 1200 "$kib"
  compare "OpenDML file over 1 GiB, $kib KiB frames" "$work/large.avi" "${QUELLOR_BENCH_LARGE_RUNS:-10}"
done

"$make_avi" many "$work/many.avi" 1000000
echo "== a million chunks: $(du -h "$work/many.avi" | cut -f1)"
"$cli" inspect "$work/many.avi" | grep -aE '^    [0-9]|^  verdict'
/usr/bin/time -f "peak memory: %M KiB resident, %e s" "$cli" inspect "$work/many.avi" >/dev/null
