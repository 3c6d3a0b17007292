#!/usr/bin/env bash
# Damage inside the data of real writers' 20 s clips (ffmpeg MJPEG and PCM, ffmpeg MPEG-4
# and MP3, GStreamer JPEG and PCM, mencoder), and what every reader makes of each clip
# damaged and after quellor-cli repair: the frames ffprobe delivers that hold bytes and
# when the last plays, when the audio ends, the buffers GStreamer's avidemux gives,
# OpenCV's frame count, mediainfo's duration; and whether undo gives the damaged file
# back. Damage: a bit flipped in a frame's size (4 MiB, past the end, and 128 KiB, over
# later frames), 96 KiB of garbage from a frame's header, a zeroed sector over one, a
# zeroed sector inside idx1, idx1's size cut to a third; with NOIDX=1 the clips lose
# their idx1 first (garbage and zeroed sector only).
# Usage: bench/damage_timing.sh [BUILD_DIR]   (run it with an older build to compare)
set -euo pipefail
source "$(dirname "$0")/bench_common.sh" "${1:-}" ffmpeg ffprobe gst-launch-1.0 mencoder mediainfo /usr/bin/python3
work=$(mktemp -d "${TMPDIR:-/tmp}/quellor-damage-timing.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_STATE_HOME=$work/state

damage() {  # CLIP OUT KIND: the damage, at the video frame a third of the way in
  /usr/bin/python3 "$root/tests/support/damage_avi.py" "$@"
}

row() {
  local f=$1 v a g o m
  v=$(ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,size -of csv=p=0 "$f" |
      awk -F, '$2>0{n++; t=$1} END{printf "%d frames, last %.2f s", n, t}')
  a=$(ffprobe -v error -select_streams a:0 -show_entries packet=pts_time,duration_time -of csv=p=0 "$f" |
      awk -F, '{t=$1+$2} END{printf "%.2f s", t}')
  g=$(gst-launch-1.0 -v filesrc location="$f" ! avidemux name=d d.video_0 ! fakesink silent=false 2>/dev/null |
      grep -c "last-message = chain" || true)
  o=$(/usr/bin/python3 -c "import cv2,sys; print(int(cv2.VideoCapture(sys.argv[1]).get(cv2.CAP_PROP_FRAME_COUNT)))" "$f" 2>/dev/null)
  m=$(mediainfo --Inform="Video;%Duration%" "$f" 2>/dev/null)
  echo "ffprobe $v, audio ends $a; avidemux $g; OpenCV $o; mediainfo $m ms"
}

source20="$work/source.avi"
ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=640x480:rate=25 -f lavfi -i sine -t 20 -c:v mjpeg -c:a pcm_s16le "$source20"
ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine -t 20 -c:v mpeg4 -c:a libmp3lame \
  "$work/ffmpeg-mpeg4-mp3.avi"
cp "$source20" "$work/ffmpeg-mjpeg-pcm.avi"
gst-launch-1.0 -q videotestsrc num-buffers=500 ! video/x-raw,width=640,height=480,framerate=25/1 ! jpegenc ! mux. \
  audiotestsrc num-buffers=500 samplesperbuffer=1764 ! audio/x-raw,rate=44100,channels=2,format=S16LE ! mux. \
  avimux name=mux ! filesink location="$work/gstreamer-jpeg-pcm.avi"
mencoder -really-quiet "$source20" -ovc copy -oac copy -o "$work/mencoder.avi" 2>/dev/null
kinds="flip22 flip17 garbage zero idx1zero idx1cut"
[ "${NOIDX:-0}" = 1 ] && kinds="garbage zero"
for clip in ffmpeg-mjpeg-pcm ffmpeg-mpeg4-mp3 gstreamer-jpeg-pcm mencoder; do
  c=$work/$clip.avi
  if [ "${NOIDX:-0}" = 1 ]; then damage "$c" "$c.tmp" noidx; mv "$c.tmp" "$c"; fi
  echo "== $clip: $(row "$c")"
  for kind in $kinds; do
    d=$work/damaged.avi r=$work/repaired.avi
    damage "$c" "$d" "$kind"
    cp "$d" "$r"
    "$cli" repair "$r" >/dev/null 2>&1 || true
    after=$(row "$r")
    "$cli" undo "$r" >/dev/null 2>&1 || true
    cmp -s "$d" "$r" && undo="undo exact" || undo="undo differs"
    echo "$kind damaged: $(row "$d")"
    echo "$kind repaired: $after; $undo"
  done
done
