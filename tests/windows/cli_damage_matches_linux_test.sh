#!/usr/bin/env bash
# quellor-cli.exe under Wine against the Linux quellor-cli past every damage inside the
# data, on real writers' clips damaged once, on the Linux side, and given to both:
#   - a bit flipped in a frame's size (past the end, over later frames), idx1's size cut,
#     96 KiB of garbage from a frame's header and a zeroed sector over one, with idx1
#     and without (the time lost in the gap then estimated), in ffmpeg's MJPEG and PCM
#     and MPEG-4 and MP3: inspect --json, repair and undo;
#   - sectors zeroed or overwritten inside MJPEG, MPEG-4, H.264 (with B-frames and
#     without), DV and PCM frames: inspect --frames (text and JSON), triage --frames
#     (text and JSON), repair --cut-damaged and undo;
#   - joined recordings: of the same streams (made a continuation, RIFF 'AVIX'), of
#     others (set aside), and of others after a recording never closed: inspect (text
#     and JSON), repair, inspect again and undo;
#   - a clip with its header zeroed and garbage inside its data: find-donor (text and
#     JSON) among donors of every coding, rescue and undo.
# The same lines and the same bytes after every step; undo gives back the damaged clip.
# Usage: cli_damage_matches_linux_test.sh LINUX-QUELLOR-CLI QUELLOR-CLI.EXE -- EMULATOR...
set -euo pipefail
# shellcheck source=cli_steps.sh
source "$(dirname "$0")/cli_steps.sh"
damage=("$(command -v python3)" "$(dirname "$0")/../support/damage_avi.py")

made=$work/made
mkdir -p "$made"
ffmpeg=(timeout 120 ffmpeg -nostdin -v error -y -f lavfi -i)
clip() {  # NAME VIDEO-SOURCE AUDIO-SOURCE SECONDS [ffmpeg output options...]
    local name=$1 video=$2 audio=$3 seconds=$4
    shift 4
    "${ffmpeg[@]}" "$video" -f lavfi -i "$audio" -t "$seconds" "$@" "$made/$name.avi" ||
        fail "ffmpeg could not make $name.avi"
}
small=testsrc=size=320x240:rate=25
# Noise keeps MPEG-4 and H.264 frames large enough to hold whole sectors; PCM in chunks
# of a tenth of a second (stereo) holds them too.
noisy=testsrc=size=640x480:rate=25,noise=alls=30:allf=t
clip mjpeg "$small" sine=sample_rate=44100 8 -c:v mjpeg -c:a pcm_s16le
clip mpeg4 "$small" sine=sample_rate=44100 8 -c:v mpeg4 -c:a libmp3lame
clip frames-mjpeg testsrc=size=640x480:rate=25 sine=sample_rate=44100:samples_per_frame=4410 3 -ac 2 \
    -c:v mjpeg -q:v 2 -c:a pcm_s16le
clip frames-mpeg4 "$noisy" sine=sample_rate=44100 3 -c:v mpeg4 -q:v 2 -g 25 -c:a libmp3lame
clip frames-h264 "$noisy" sine=sample_rate=44100 3 -c:v libx264 -g 25 -bf 0 -c:a pcm_s16le
clip frames-h264-bframes "$noisy" sine=sample_rate=44100 3 -c:v libx264 -g 25 -c:a pcm_s16le
clip frames-dv testsrc=size=720x576:rate=25 sine=sample_rate=48000:samples_per_frame=4800 2 -ac 2 \
    -c:v dvvideo -s 720x576 -r 25 -pix_fmt yuv420p -c:a pcm_s16le
clip first "$small" sine=sample_rate=44100 4 -c:v mjpeg -c:a pcm_s16le
clip second "$small" sine=sample_rate=44100 6 -c:v mjpeg -c:a pcm_s16le
clip other "$small" sine=sample_rate=44100 6 -c:v mpeg4 -c:a libmp3lame
# A writer that cannot seek leaves its lengths unset and no index.
clip open "$small" sine=sample_rate=44100 4 -c:v mjpeg -c:a pcm_s16le -seekable 0
# Past 64 MiB the frames are read in parts side by side, each through a handle of its own.
clip frames-dv-long testsrc=size=720x576:rate=25 sine=sample_rate=48000:samples_per_frame=4800 19 -ac 2 \
    -c:v dvvideo -s 720x576 -r 25 -pix_fmt yuv420p -c:a pcm_s16le
timeout 120 gst-launch-1.0 -q videotestsrc num-buffers=200 ! video/x-raw,width=320,height=240,framerate=25/1 ! jpegenc ! \
    mux. audiotestsrc num-buffers=200 samplesperbuffer=1764 ! audio/x-raw,rate=44100,channels=2,format=S16LE ! mux. \
    avimux name=mux ! filesink location="$made/gstreamer.avi" >/dev/null || fail "GStreamer could not make a clip"
timeout 120 mencoder -really-quiet "$made/first.avi" -ovc copy -oac copy -o "$made/mencoder.avi" >/dev/null 2>&1 ||
    fail "mencoder could not make a clip"

# The damaged clips, each named for its damage.
writers="mjpeg mpeg4 gstreamer mencoder"
sizes="flip22 flip17 idx1cut idx1zero garbage zero"
for name in $writers; do
    for kind in $sizes; do "${damage[@]}" "$made/$name.avi" "$made/$name-$kind.avi" "$kind"; done
    "${damage[@]}" "$made/$name.avi" "$made/$name-noidx.avi" noidx
    for kind in garbage zero; do "${damage[@]}" "$made/$name-noidx.avi" "$made/$name-noidx-$kind.avi" "$kind"; done
done
damaged="$sizes noidx-garbage noidx-zero"
sector() {  # NAME STREAM FRAME zero|garbage...
    local name=$1
    shift
    "${damage[@]}" "$made/frames-$name.avi" "$made/sectors-$name.avi" sector "$@" >/dev/null
}
sector mjpeg 0 20 zero 0 40 garbage 0 41 zero 1 10 zero
sector mpeg4 0 30 zero
sector h264 0 30 zero
sector h264-bframes 0 30 zero
sector dv 0 10 garbage 0 30 zero 1 5 zero
sector dv-long 0 10 garbage 0 200 zero 0 420 zero 1 150 zero
codings="mjpeg mpeg4 h264 h264-bframes dv dv-long"
cat "$made/first.avi" "$made/second.avi" >"$made/joined-same.avi"
cat "$made/first.avi" "$made/other.avi" >"$made/joined-other.avi"
cat "$made/open.avi" "$made/other.avi" >"$made/joined-open.avi"
cp "$made/mjpeg-garbage.avi" "$made/headless.avi"
dd if=/dev/zero of="$made/headless.avi" bs=600 count=1 conv=notrunc status=none
donors=("$made/other.avi" "$made/frames-mjpeg.avi" "$made/frames-h264.avi" "$made/frames-dv.avi" "$made/first.avi")

steps() {
    local side=$1 name kind
    shift
    rm -rf "$work/card"
    mkdir -p "$work/card"
    cp "$made"/*.avi "$work/card/"
    share
    local card=$work/card
    for name in $writers; do
        for kind in $damaged; do
            local clip=$name-$kind
            step "$side" "$clip-json" "card/$clip.avi" "$@" inspect --json "$card/$clip.avi"
            step "$side" "$clip-repair" "card/$clip.avi" "$@" repair "$card/$clip.avi"
            step "$side" "$clip-undo" "card/$clip.avi" "$@" undo "$card/$clip.avi"
        done
    done
    mkdir -p "$card/sectors"
    for name in $codings; do
        local clip=sectors-$name
        [ "$name" = dv-long ] || cp "$card/$clip.avi" "$card/sectors/"
        step "$side" "$clip-frames" "card/$clip.avi" "$@" inspect --frames "$card/$clip.avi"
        step "$side" "$clip-frames-json" "card/$clip.avi" "$@" inspect --frames --json "$card/$clip.avi"
        step "$side" "$clip-cut" "card/$clip.avi" "$@" repair --cut-damaged "$card/$clip.avi"
        step "$side" "$clip-undo" "card/$clip.avi" "$@" undo "$card/$clip.avi"
    done
    step "$side" triage-frames card/sectors/sectors-dv.avi "$@" triage --frames "$card/sectors"
    step "$side" triage-frames-json card/sectors/sectors-dv.avi "$@" triage --frames --json "$card/sectors"
    for name in same other open; do
        local clip=joined-$name
        step "$side" "$clip-inspect" "card/$clip.avi" "$@" inspect "$card/$clip.avi"
        step "$side" "$clip-json" "card/$clip.avi" "$@" inspect --json "$card/$clip.avi"
        step "$side" "$clip-repair" "card/$clip.avi" "$@" repair "$card/$clip.avi"
        step "$side" "$clip-after" "card/$clip.avi" "$@" inspect --json "$card/$clip.avi"
        step "$side" "$clip-undo" "card/$clip.avi" "$@" undo "$card/$clip.avi"
    done
    local offered=("${donors[@]/#$made/$card}")
    step "$side" find-donor card/headless.avi "$@" find-donor "$card/headless.avi" "${offered[@]}"
    step "$side" find-donor-json card/headless.avi "$@" find-donor --json "$card/headless.avi" "${offered[@]}"
    step "$side" rescue card/headless.avi "$@" rescue "$card/headless.avi" --donors "${offered[@]}"
    step "$side" rescue-undo card/headless.avi "$@" undo "$card/headless.avi"
    # A clip named as each system spells it (Windows: the drive Wine maps the root to,
    # its separators; JSON escapes them) is the same clip: its undo record is found by
    # the other spelling, a folder's clips are listed in its own.
    local spelled=$card
    [ "$side" = linux ] || spelled=$(drive "$card")
    step "$side" spelled-repair card/mjpeg-zero.avi "$@" repair "$spelled/mjpeg-zero.avi"
    step "$side" spelled-undo card/mjpeg-zero.avi "$@" undo "$card/mjpeg-zero.avi"
    step "$side" spelled-triage card/sectors/sectors-dv.avi "$@" triage --frames --json "$spelled/sectors"
}
drive() { printf 'Z:%s' "${1//\//\\}"; }  # the path as Wine's drive Z: spells it
steps linux "$linux_cli"
steps windows "${emulator[@]}" "$windows_cli"

# Where a line gives a command to run on the clip, each side quotes the path as its own
# shell takes it back, and a path given as Windows spells it is printed so (in JSON its
# backslashes doubled): lines are compared with the quoted paths taken out and the
# Windows spelling given back as Linux's (and each side's state folder taken out).
unquote() {
    python3 - "$work" "$1" <<'PY'
import re, sys
work = sys.argv[1]
log = open(sys.argv[2], encoding='utf-8', errors='surrogateescape').read()
for sep in ('\\\\', '\\'):
    spelled = 'Z:' + work.replace('/', sep)
    log = re.sub(re.escape(spelled) + '((?:' + re.escape(sep) + '[^\\\\/"\' ]+)*)',
                 lambda m: work + m.group(1).replace(sep, '/'), log)
log = re.sub("'" + re.escape(work) + "/card/([^']*)'", r'PATH(\1)', log)
# Each side keeps its undo records in its own state folder.
log = re.sub(r'(No undo record for this file in ).*', r'\1STATE.', log)
log = re.sub('"' + re.escape(work) + '/card/([^"]*)"', r'PATH(\1)', log)
sys.stdout.write(log)
PY
}
compare() {  # STEP...: as same, the quoted paths of the lines giving a command taken out
    local name
    for name in "$@"; do
        cmp <(unquote "$work/linux-$name.log") <(unquote "$work/windows-$name.log") ||
            { diff "$work/linux-$name.log" "$work/windows-$name.log" >&2 || true; fail "$name: other lines than Linux"; }
        cmp "$work/linux-$name.avi" "$work/windows-$name.avi" || fail "$name: other bytes than Linux"
    done
}

# Without idx1 the time a gap lost is estimated from the chunks around it, which does
# not always find every frame of mencoder's clip: there the lines are only Linux's.
for name in $writers; do
    for kind in $damaged; do
        clip=$name-$kind
        compare "$clip-json" "$clip-repair" "$clip-undo"
        ends_ok "$clip-undo"
        cmp "$made/$clip.avi" "$work/windows-$clip-undo.avi" || fail "undo did not give back $clip.avi"
    done
    for kind in $sizes; do ends_ok "$name-$kind-repair"; done
    for kind in flip22 flip17 idx1cut; do
        cmp "$made/$name.avi" "$work/windows-$name-$kind-repair.avi" || fail "$name-$kind: the repair did not give back the clip"
    done
    grep -q "^   '00d[bc]' chunk size at " "$work/windows-$name-flip22-repair.log" || fail "$name: the flipped size was not mended"
    grep -q "^   idx1 size at " "$work/windows-$name-idx1cut-repair.log" || fail "$name: idx1's size was not mended"
    grep -q "^   idx1 at .* of them right -> " "$work/windows-$name-idx1zero-repair.log" || fail "$name: the zeroed idx1 entries were not mended"
    for kind in garbage zero; do
        grep -q "^   damaged data at .* dropped frame.* (as idx1 places them)$" "$work/windows-$name-$kind-repair.log" ||
            fail "$name-$kind: the lost frames were not kept as dropped ones"
    done
    grep -q " bytes of silence in " "$work/windows-$name-garbage-repair.log" || fail "$name: the lost audio is not silence"
done
for name in mjpeg mpeg4 gstreamer; do
    for kind in noidx-garbage noidx-zero; do
        ends_ok "$name-$kind-repair"
        grep -q "^   damaged data at .* dropped frame.* (the time the chunks around them give)$" \
            "$work/windows-$name-$kind-repair.log" || fail "$name-$kind: the lost frames were not kept as dropped ones"
    done
done
for name in $codings; do
    clip=sectors-$name
    compare "$clip-frames" "$clip-frames-json" "$clip-cut" "$clip-undo"
    grep -q "^  frames verdict: [0-9]* damaged frame" "$work/windows-$clip-frames.log" || fail "$clip: no damaged frame found"
    ends_ok "$clip-cut"
    # A cut that keeps every frame (one of a stream with B-frames) changes nothing.
    if ! cmp -s "$made/$clip.avi" "$work/windows-$clip-cut.avi"; then ends_ok "$clip-undo"; fi
    cmp "$made/$clip.avi" "$work/windows-$clip-undo.avi" || fail "undo did not give back $clip.avi after the cut"
done
grep -q "stream 1 chunk 10: filled_sector: " "$work/windows-sectors-mjpeg-frames.log" || fail "the zeroed PCM sector was not found"
grep -q "stream 0 frame 10: dif_block_header: " "$work/windows-sectors-dv-frames.log" || fail "the DV frame's garbage was not found"
compare triage-frames triage-frames-json
grep -q "^5 clips: 5 healthy, " "$work/windows-triage-frames.log" || fail "triage --frames did not read the five clips"
grep -q '"damaged_frames": 4' "$work/windows-triage-frames-json.log" || fail "triage --frames --json counts no damaged frames"
for name in same other open; do
    clip=joined-$name
    compare "$clip-inspect" "$clip-json" "$clip-repair" "$clip-after" "$clip-undo"
    ends_ok "$clip-repair" "$clip-undo"
    cmp "$made/$clip.avi" "$work/windows-$clip-undo.avi" || fail "undo did not give back $clip.avi"
done
grep -q "'AVI ' -> 'AVIX', a continuation of the first$" "$work/windows-joined-same-repair.log" ||
    fail "the joined recording was not made a continuation"
for name in other open; do
    grep -q "^   Left: set_aside_recording: " "$work/windows-joined-$name-repair.log" || fail "joined-$name: the other recording was not set aside"
done
compare find-donor find-donor-json rescue rescue-undo spelled-repair spelled-undo spelled-triage
ends_ok rescue-undo spelled-repair spelled-undo
grep -q '"path": "Z:' "$work/windows-spelled-triage.log" || fail "the clips of a folder named with its drive are not listed so"
[ "$(head -n 1 "$work/windows-find-donor.log")" = "$work/card/first.avi: fits with warnings: The donor's header claims 100 frames for stream 0; the target's data holds 188 (and 1 more stream): \`quellor-cli repair\` makes the header agree." ] ||
    fail "find-donor did not rank the clip of the same settings first"
[ "$(tail -n 2 "$work/windows-rescue.log")" = "   Verdict: healthy: Healthy: the header agrees with the data.
exit 0" ] || fail "rescue did not end healthy"
cmp "$made/headless.avi" "$work/windows-rescue-undo.avi" || fail "undo did not give back the clip after rescue"
echo "past every damage inside the data (sizes, gaps, idx1, frames, cuts, joined recordings, donors): the same lines, documents and bytes as Linux; undo exact"
