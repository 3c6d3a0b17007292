#!/usr/bin/env bash
# Frames recovered from recordings broken as users' recordings break, by Quellor and by
# what users otherwise reach for: `ffmpeg -i F -c copy OUT.avi` and
# `mencoder -forceidx F -ovc copy -oac copy -o OUT.avi`. Each broken file is made fresh
# by a real writer; each tool works on its own copy. "present" is the video frames the
# broken file's data holds (its video chunks, as quellor-cli inspect counts them);
# "recovered" is what ffprobe -count_frames decodes (nb_read_frames) from the tool's
# result. Times are one run each, wall clock, warm cache.
# Usage: bench/recovery.sh [BUILD_DIR]   (default: build; needs quellor-cli and make_avi)
set -euo pipefail
source "$(dirname "$0")/bench_common.sh" "${1:-}" ffmpeg ffprobe mencoder gst-launch-1.0 /usr/bin/python3

cli=$(realpath "$cli")
work=$(mktemp -d "${TMPDIR:-/tmp}/quellor-recovery-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_STATE_HOME=$work/state
cd "$work"

zero() { dd if=/dev/zero of="$1" bs="$2" count=1 conv=notrunc status=none; }
# "READ/CLAIMED": the frames ffprobe decodes, and the frames the file claims (nb_frames).
recovered() {
  [ -s "$1" ] || { echo 0/0; return; }
  local line
  line=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames,nb_frames \
      -of csv=p=0 "$1" 2>/dev/null | head -n 1) || true
  local claimed=${line%%,*} read=${line#*,}
  echo "$(tr -dc 0-9 <<<"$read" || true)/$(tr -dc 0-9 <<<"$claimed" || true)"
}
present() {
  "$cli" inspect --json "$1" >inspect.json || true
  grep -m1 '"data_chunks"' inspect.json | tr -dc 0-9
}
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

ffmpegClip() {  # SECONDS OUT [CODECS...]
  local length=$1 out=$2
  shift 2
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=sample_rate=44100 \
    -t "$length" "$@" "$out"
}
avimuxClip() {  # FRAMES OUT
  gst-launch-1.0 -q videotestsrc num-buffers="$1" ! video/x-raw,width=320,height=240,framerate=25/1 ! jpegenc ! mux. \
    audiotestsrc num-buffers="$1" samplesperbuffer=1764 ! audio/x-raw,rate=44100,channels=2,format=S16LE ! mux. \
    avimux name=mux ! filesink location="$2"
}
opencvClip() {  # FRAMES OUT
  /usr/bin/python3 - "$2" "$1" <<'PY'
import sys, cv2, numpy
w = cv2.VideoWriter(sys.argv[1], cv2.VideoWriter_fourcc(*'MJPG'), 25, (320, 240))
for i in range(int(sys.argv[2])):
    f = numpy.zeros((240, 320, 3), numpy.uint8)
    f[:, :, 1] = (i * 7) % 256
    cv2.putText(f, str(i), (20, 120), cv2.FONT_HERSHEY_SIMPLEX, 2, (255, 255, 255), 3)
    w.write(f)
w.release()
PY
}

printf '| damage | frames present | Quellor | ffmpeg -c copy | mencoder -forceidx |\n|---|---|---|---|---|\n'
# $1 the damage, $2 the broken file, then Quellor's command with FILE for its copy.
row() {
  local name=$1 broken=$2
  shift 2
  local have q f m t0 t1 tq tf tm
  have=$(present "$broken")
  cp --sparse=always "$broken" q.avi
  local args=()
  for a in "$@"; do args+=("${a//FILE/q.avi}"); done
  t0=$(date +%s.%N); "$cli" "${args[@]}" >/dev/null 2>&1 || true; t1=$(date +%s.%N); tq=$(seconds "$t0" "$t1")
  q=$(recovered q.avi)
  t0=$(date +%s.%N); ffmpeg -nostdin -v quiet -y -i "$broken" -c copy f.avi || true; t1=$(date +%s.%N)
  tf=$(seconds "$t0" "$t1"); f=$(recovered f.avi)
  t0=$(date +%s.%N); mencoder -really-quiet -forceidx "$broken" -ovc copy -oac copy -o m.avi >/dev/null 2>&1 || true
  t1=$(date +%s.%N); tm=$(seconds "$t0" "$t1"); m=$(recovered m.avi)
  printf '| %s | %s | %s (%s s) | %s (%s s) | %s (%s s) |\n' "$name" "$have" "$q" "$tq" "$f" "$tf" "$m" "$tm"
  rm -f q.avi f.avi m.avi "$broken"
  rm -rf "$XDG_STATE_HOME"
}

# A live capture stopped before it closed its file (its header never rewritten).
gst-launch-1.0 -q videotestsrc is-live=true ! video/x-raw,width=320,height=240,framerate=25/1 ! identity error-after=100 ! \
  jpegenc ! queue ! mux. audiotestsrc is-live=true ! audio/x-raw,rate=44100,channels=2,format=S16LE ! queue ! mux. \
  avimux name=mux ! filesink location=live.avi >/dev/null 2>&1 || true
gst-launch-1.0 -q -e videotestsrc is-live=true num-buffers=25 ! video/x-raw,width=320,height=240,framerate=25/1 ! \
  jpegenc ! queue ! mux. audiotestsrc is-live=true num-buffers=43 ! audio/x-raw,rate=44100,channels=2,format=S16LE ! \
  queue ! mux. avimux name=mux ! filesink location=live-donor.avi >/dev/null 2>&1
row "live GStreamer capture killed (MJPEG, PCM)" live.avi rescue FILE --donors live-donor.avi

ffmpegClip 6 long.avi -c:v mjpeg -c:a pcm_s16le && ffmpegClip 2 short.avi -c:v mjpeg -c:a pcm_s16le
zero long.avi 65536
row "ffmpeg MJPEG and PCM, first 64 KiB zeroed (rescue)" long.avi rescue FILE --donors short.avi

avimuxClip 150 long.avi && avimuxClip 50 short.avi
zero long.avi 65536
row "GStreamer JPEG and PCM, first 64 KiB zeroed (rescue)" long.avi rescue FILE --donors short.avi

opencvClip 150 long.avi && opencvClip 30 short.avi
zero long.avi 65536
row "OpenCV MJPEG, first 64 KiB zeroed, LIST movi with it (rescue)" long.avi rescue FILE --donors short.avi

opencvClip 150 long.avi
zero long.avi 4096
row "OpenCV MJPEG, first 4 KiB zeroed, no donor (rescue --no-donor --fps 25)" long.avi rescue FILE --no-donor --fps 25

ffmpegClip 6 long.avi -c:v mpeg4 -c:a libmp3lame
zero long.avi 4096
row "ffmpeg MPEG-4 and MP3, first 4 KiB zeroed, no donor (rescue --no-donor)" long.avi rescue FILE --no-donor

# A closed clip over the start of an older, longer recording on reused media.
ffmpegClip 5 new.avi -c:v mjpeg -c:a pcm_s16le && ffmpegClip 8 old.avi -c:v mjpeg -c:a pcm_s16le
cp old.avi stale.avi && dd if=new.avi of=stale.avi conv=notrunc status=none
row "closed clip followed by an older recording's bytes (repair)" stale.avi repair FILE

# OpenDML past 1 GiB: mencoder writes it only there. 17 two-second raw clips joined,
# the header zeroed, a two-second clip's header (no OpenDML index) copied in.
ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=1280x720:rate=25 -f lavfi -i sine=sample_rate=48000 -t 2 \
  -c:v rawvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2 part.avi
mencoder -really-quiet $(for _ in $(seq 17); do echo part.avi; done) -ovc copy -oac copy -o big.avi >/dev/null 2>&1
mencoder -really-quiet part.avi -ovc copy -oac copy -o small.avi >/dev/null 2>&1
rm part.avi
zero big.avi 4096
row "mencoder OpenDML (1.1 GiB), header zeroed, donor without OpenDML index (copy --repair)" big.avi \
  copy --repair small.avi FILE

# ffmpeg raw OpenDML killed past 1.1 GB: its last RIFF's ix## chunks never written.
ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=1280x720:rate=25 -f lavfi -i sine=sample_rate=48000 -t 60 \
  -c:v rawvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2 killed.avi &
writer=$!
while kill -0 "$writer" 2>/dev/null && [ "$(stat -c %s killed.avi 2>/dev/null || echo 0)" -lt 1200000000 ]; do sleep 0.05; done
kill -9 "$writer" 2>/dev/null || true
wait "$writer" 2>/dev/null || true
row "ffmpeg OpenDML killed past 1.1 GB (repair)" killed.avi repair FILE
