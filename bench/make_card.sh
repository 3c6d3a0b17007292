#!/usr/bin/env bash
# Makes a camera card of 500 clips for bench/card.sh, or leaves one made before:
#   DIR/card/DCIM/100CAM, DIR/card/DCIM/101CAM   250 clips each
#   - 480 short clips from ffmpeg in four kinds (MJPEG 320x240 and 640x480 at 25 fps,
#     MPEG-4 640x480 at 30 fps, H.264 320x240 at 25 fps; 2 s and 3 s; PCM audio);
#   - 20 OpenDML clips of 1.2 GiB from make_avi, as a camera records them (640x480
#     MJPEG frames, 44.1 kHz stereo, two RIFFs; payloads sparse);
#   - 40 of them broken as recordings break, in turn: the header zeroed (two OpenDML
#     clips among them), the writer killed before it wrote its index (ffmpeg writing to
#     a pipe, which never goes back to set its header's lengths or write idx1), cut
#     short in the middle of a chunk (a copy that stopped);
#   DIR/pristine.sha256    every clip's checksum as made, to check that undo gives it back
#   DIR/broken.txt         the broken clips, one "KIND PATH" a line
# With CLIPS given, a card of that many small clips for the growth benchmark
# (bench/card_growth.sh): the four kinds of 1 s and 1.2 s only (about 300 KB a clip),
# 250 to a folder, one in twelve broken the same ways (8 % in all), no OpenDML clips.
# Usage: bench/make_card.sh BUILD_DIR DIR [CLIPS]
set -euo pipefail
source "$(dirname "$0")/bench_common.sh" "${1:-}" ffmpeg sha256sum
dir=${2:?usage: bench/make_card.sh BUILD_DIR DIR [CLIPS]}
clips=${3:-500}
small=${3:+1}
[ -f "$dir/pristine.sha256" ] && exit 0
# Only a folder this script made (or an empty one) is ever emptied.
if [ -n "$(ls -A "$dir" 2>/dev/null)" ] && [ ! -f "$dir/.quellor-card" ]; then
  echo "$dir is not empty and not a card this script made" >&2
  exit 2
fi
rm -rf "$dir"
mkdir -p "$dir"
: >"$dir/.quellor-card"
mkdir -p "$dir/sources"
src=$dir/sources
lengths=(2 3)
[ -z "$small" ] || lengths=(1 1.2)

record() {  # NAME SIZE RATE CODEC SECONDS [OUTPUT ARGUMENTS...]
  local name=$1 size=$2 rate=$3 codec=$4 seconds=$5
  shift 5
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc=size=$size:rate=$rate" -f lavfi -i sine=sample_rate=44100 \
    -t "$seconds" -c:v "$codec" -c:a pcm_s16le "$@"
}
kinds=("mj320 320x240 25 mjpeg" "mj640 640x480 25 mjpeg" "m4640 640x480 30 mpeg4" "h264 320x240 25 libx264")
for kind in "${kinds[@]}"; do
  # shellcheck disable=SC2086
  set -- $kind
  for seconds in "${lengths[@]}"; do
    pixels=()
    [ "$4" = mjpeg ] || pixels=(-pix_fmt yuv420p)
    record "$1" "$2" "$3" "$4" "$seconds" "${pixels[@]}" "$src/$1-$seconds.avi"
  done
  # The writer killed before its index: what it wrote to a pipe, which it cannot seek.
  record "$1" "$2" "$3" "$4" "${lengths[1]}" "${pixels[@]}" -f avi pipe:1 >"$src/$1-killed.avi"
done
[ -n "$small" ] || "$make_avi" camera "$src/large.avi" 1200

# The clips, the kinds in turn, the large ones spread among them; every 12th short
# clip broken (at most 8 % of the card), each kind broken each way in turn.
n=0
short=0
: >"$dir/broken.txt"
damage=(zeroed killed cut)
for i in $(seq 0 $((clips - 1))); do
  folder=$dir/card/DCIM/$((100 + i / 250))CAM
  mkdir -p "$folder"
  name=$(printf 'MOV%04d.AVI' "$i")
  [ -z "$small" ] || name=$(printf 'MOV%05d.AVI' "$i")
  path=$folder/$name
  if [ -z "$small" ] && [ $((i % 25)) = 12 ]; then
    cp --sparse=always "$src/large.avi" "$path"
    n=$((n + 1))
    if [ "$n" = 3 ] || [ "$n" = 13 ]; then
      length=$("$cli" read "$path" | sed -n 's/.*header length to set is : //p')
      head -c "$length" /dev/zero | dd of="$path" conv=notrunc status=none
      echo "zeroed $path" >>"$dir/broken.txt"
    fi
    continue
  fi
  kind=$((short % 4))
  broken=$((short % 12 == 5 && $(wc -l <"$dir/broken.txt") < clips * 8 / 100))
  [ "$broken" = 1 ] && kind=$((short / 12 % 4))
  # shellcheck disable=SC2086
  set -- ${kinds[$kind]}
  seconds=${lengths[$((short / 4 % 2))]}
  if [ "$broken" = 1 ]; then
    how=${damage[$((short / 12 % 3))]}
    case $how in
      zeroed)
        cp "$src/$1-$seconds.avi" "$path"
        length=$("$cli" read "$path" | sed -n 's/.*header length to set is : //p')
        head -c "$length" /dev/zero | dd of="$path" conv=notrunc status=none ;;
      killed) cp "$src/$1-killed.avi" "$path" ;;
      cut)
        size=$(stat -c %s "$src/$1-$seconds.avi")
        head -c $((size * 3 / 5 + 1)) "$src/$1-$seconds.avi" >"$path" ;;
    esac
    echo "$how $path" >>"$dir/broken.txt"
  else
    cp "$src/$1-$seconds.avi" "$path"
  fi
  short=$((short + 1))
done
(cd "$dir" && find card -type f | sort | xargs sha256sum) >"$dir/pristine.sha256.new"
mv "$dir/pristine.sha256.new" "$dir/pristine.sha256"
echo "made $(find "$dir/card" -type f | wc -l) clips in $dir/card, $(wc -l <"$dir/broken.txt") broken," \
  "$(du -sh --apparent-size "$dir/card" | cut -f1) ($(du -sh "$dir/card" | cut -f1) on disk)"
