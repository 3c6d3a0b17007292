#!/usr/bin/env bash
# The time a gap without idx1 held, as quellor-cli repair tells it from the chunks around
# the gap, against what the gap really held: real writers' 20 s clips lose their idx1,
# then 96 KiB of garbage from a frame's header, or a zeroed sector over one, at ten places
# (the frame 5 % to 90 % of the way in). A row is right when the repair lays as many
# dropped frames as frames were lost, and as many audio chunks (audio timed by its bytes:
# the same bytes, within 1 %). Prints each wrong row and, per clip, the rows right.
# Usage: bench/gap_timing.sh [BUILD_DIR]   (run it with an older build to compare)
set -euo pipefail
source "$(dirname "$0")/bench_common.sh" "${1:-}" ffmpeg mencoder gst-launch-1.0 /usr/bin/python3
work=$(mktemp -d "${TMPDIR:-/tmp}/quellor-gap-timing.XXXXXX")
trap 'rm -rf "$work"' EXIT

clip() {  # NAME, then the ffmpeg arguments after the two test sources
  local name=$1
  shift
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i "$@" "$work/$name.avi"
}
clip ffmpeg-mpeg4-mp3-44k sine -t 20 -c:v mpeg4 -c:a libmp3lame
clip ffmpeg-mpeg4-mp3-48k sine=sample_rate=48000 -t 20 -c:v mpeg4 -c:a libmp3lame
clip ffmpeg-mpeg4-ac3 sine=sample_rate=48000 -t 20 -c:v mpeg4 -c:a ac3
clip ffmpeg-h264-mp3 sine -t 20 -c:v libx264 -c:a libmp3lame
clip ffmpeg-mjpeg-pcm sine -t 20 -c:v mjpeg -c:a pcm_s16le
gst-launch-1.0 -q videotestsrc num-buffers=500 ! video/x-raw,width=640,height=480,framerate=25/1 ! jpegenc ! mux. \
  audiotestsrc num-buffers=500 samplesperbuffer=1764 ! audio/x-raw,rate=44100,channels=2,format=S16LE ! mux. \
  avimux name=mux ! filesink location="$work/gstreamer-jpeg-pcm.avi"
mencoder -really-quiet "$work/ffmpeg-mjpeg-pcm.avi" -ovc copy -oac copy -o "$work/mencoder-mjpeg-pcm.avi" 2>/dev/null
mencoder -really-quiet "$work/ffmpeg-mjpeg-pcm.avi" -ovc lavc -lavcopts vcodec=mpeg4 -oac mp3lame -lameopts vbr=3 \
  -o "$work/mencoder-mpeg4-mp3-vbr.avi" 2>/dev/null
mencoder -really-quiet "$work/ffmpeg-mjpeg-pcm.avi" -ovc lavc -lavcopts vcodec=mpeg4 -oac mp3lame -lameopts cbr:br=128 \
  -o "$work/mencoder-mpeg4-mp3-cbr.avi" 2>/dev/null

/usr/bin/python3 - "$cli" "$work" <<'PY'
import glob, os, random, re, struct, subprocess, sys
cli, work = sys.argv[1:3]
for src in sorted(glob.glob(work + '/*.avi')):
    name = os.path.basename(src)[:-4]
    pristine = open(src, 'rb').read()
    movi = pristine.find(b'movi') - 8
    end = movi + 8 + struct.unpack('<I', pristine[movi + 4:movi + 8])[0]
    chunks, p = [], movi + 12
    while p + 8 <= end:
        cid, size = pristine[p:p + 4], struct.unpack('<I', pristine[p + 4:p + 8])[0]
        if cid == b'LIST': p += 12; continue
        chunks.append((p, cid, size)); p += 8 + size + (size & 1)
    frames = [c[0] for c in chunks if c[1][2:] in (b'dc', b'db')]
    strh = pristine.find(b'strh', pristine.find(b'auds') - 12)
    by_bytes = struct.unpack('<I', pristine[strh + 8 + 44:strh + 8 + 48])[0] != 0
    right = rows = 0
    for kind in ('garbage', 'zero'):
        for place in (0.05, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9):
            data = bytearray(pristine[:pristine.rfind(b'idx1')])
            at = frames[int(len(frames) * place)]
            if kind == 'garbage':
                r = random.Random(7); data[at:at + 98304] = bytes(r.randrange(256) for _ in range(98304))
            else:
                data[at // 512 * 512:at // 512 * 512 + 512] = bytes(512)
            target = work + '/target.avi'
            open(target, 'wb').write(data)
            out = subprocess.run([cli, 'repair', '--no-undo', target], capture_output=True, text=True,
                                 env=dict(os.environ, XDG_STATE_HOME=work + '/state')).stdout
            rows += 1
            m = re.search(r'damaged data at (\d+): (\d+) bytes.*?-> (\d+) dropped frames?'
                          r'(?: of stream \d+)?(?:, (\d+) bytes of silence in (\d+) audio chunks?)?', out)
            if not m:
                first = next((l.strip() for l in out.splitlines()[1:] if l.strip()), 'nothing')
                print(f'{name}: {kind} at {place:.0%}: nothing laid in a gap; the repair: {first}'); continue
            lo, hi = int(m.group(1)), int(m.group(1)) + int(m.group(2))
            lost = [c for c in chunks if lo <= c[0] < hi]
            frames_lost = sum(1 for c in lost if c[1][2:] in (b'dc', b'db'))
            audio = [c for c in lost if c[1][2:] == b'wb']
            laid_frames, laid_bytes, laid_chunks = int(m.group(3)), int(m.group(4) or 0), int(m.group(5) or 0)
            lost_bytes = sum(c[2] for c in audio)
            audio_right = abs(laid_bytes - lost_bytes) <= max(1, lost_bytes // 100) if by_bytes else laid_chunks == len(audio)
            if laid_frames == frames_lost and audio_right:
                right += 1
            else:
                print(f'{name}: {kind} at {place:.0%}: {laid_frames} dropped frames for {frames_lost} lost, '
                      f'{laid_chunks} audio chunks ({laid_bytes} bytes) for {len(audio)} ({lost_bytes} bytes)')
    print(f'== {name}: {right} of {rows} rows right')
PY
