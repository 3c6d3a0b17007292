#!/usr/bin/env bash
# Makes the small card the rescue window's pictures show, from ffmpeg: two healthy
# clips, one whose header was zeroed, one cut short, one whose writer stopped before
# its index (written to a pipe, which never goes back to finish its header), and an MP4
# named .avi.
# Usage: scripts/make-rescue-card.sh QUELLOR-CLI FOLDER   (QUELLOR-CLI may be "wine X.exe")
set -euo pipefail
cli=$1 folder=$2
mkdir -p "$folder"
clip() {  # NAME SECONDS PATTERN [OUTPUT ARGUMENTS...]
  local name=$1 seconds=$2 pattern=$3
  shift 3
  ffmpeg -nostdin -v error -y -f lavfi -i "$pattern=size=320x240:rate=25" -f lavfi -i sine=sample_rate=44100 \
    -t "$seconds" -c:v mjpeg -c:a pcm_s16le "$@" "$folder/$name"
}
clip CLIP0001.AVI 2 testsrc
clip CLIP0002.AVI 3 testsrc2
clip CLIP0003.AVI 3 smptebars
# shellcheck disable=SC2086
length=$($cli read "$folder/CLIP0003.AVI" | tr -d '\r' | sed -n 's/.*header length to set is : //p')
head -c "$length" /dev/zero | dd of="$folder/CLIP0003.AVI" conv=notrunc status=none
clip whole.avi 4 rgbtestsrc
head -c $(( $(stat -c %s "$folder/whole.avi") * 3 / 5 )) "$folder/whole.avi" >"$folder/CLIP0004.AVI"
rm "$folder/whole.avi"
ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=sample_rate=44100 -t 2 \
  -c:v mjpeg -c:a pcm_s16le -f avi pipe:1 >"$folder/CLIP0005.AVI"
ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -t 1 -c:v mpeg4 -f mp4 "$folder/MOVIE.AVI"
