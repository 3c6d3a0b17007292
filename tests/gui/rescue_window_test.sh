#!/usr/bin/env bash
# Quellor Rescue as a person uses it, on a folder of real clips: two healthy ones
# (ffmpeg, GStreamer), one whose header was zeroed, one cut short, one whose writer
# (GStreamer) was killed before it wrote its index, and an MP4 named .avi. The folder's
# path is typed as soon as the window shows and Enter pressed, Fix all is clicked, and then ffprobe and gst-discoverer-1.0 must
# read every fixed clip's true frame count and duration, while the healthy clips and
# the MP4 stay byte for byte as they were. quellor-cli undoes one clip from the
# terminal (the records are shared), the window's Undo the rest, and every clip is
# then as it was. Driven with xdotool; works for the Linux program and, given an
# emulator, for quellor-rescue.exe under Wine.
# Usage: rescue_window_test.sh QUELLOR-RESCUE QUELLOR-CLI CLOSE-WINDOW [-- EMULATOR...]
set -euo pipefail
app=$1 cli=$2 closer=$3
shift 3
emulator=()
if [ "${1:-}" = "--" ]; then
    shift
    emulator=("$@")
fi

[ -n "${DISPLAY:-}" ] || { echo "FAIL: no X display" >&2; exit 1; }
work=$(mktemp -d /tmp/quellor-rescue-e2e.XXXXXX)
chmod 755 "$work"
pid="" keeper="" gst=""
cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
    if [ -n "$keeper" ]; then kill "$keeper" 2>/dev/null || true; fi
    if [ -n "$gst" ]; then kill -9 "$gst" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
wid=""
# QUELLOR_FAIL_PICTURE names a PNG to keep the window in, as it was when a check failed.
fail() {
    echo "FAIL: $*" >&2
    [ -s "$work/app.log" ] && sed 's/^/quellor-rescue: /' "$work/app.log" >&2
    if [ -n "$wid" ] && [ -n "${QUELLOR_FAIL_PICTURE:-}" ]; then import -window "$wid" "$QUELLOR_FAIL_PICTURE" || true; fi
    exit 1
}

# ---- the card -----------------------------------------------------------------------

as_path() {  # the path as the program takes it: Windows's own for the .exe
    if [ ${#emulator[@]} -gt 0 ]; then printf 'Z:%s' "${1//\//\\}"; else printf '%s' "$1"; fi
}
run_cli() { "${emulator[@]}" "$cli" "$@" | tr -d '\r'; }

card=$work/card
mkdir -p "$card"
mjpeg() {  # FILE SECONDS [PATTERN]
    ffmpeg -nostdin -v error -y -f lavfi -i "${3:-testsrc}=size=320x240:rate=25" -f lavfi -i sine=sample_rate=44100 \
        -t "$2" -c:v mjpeg -c:a pcm_s16le "$1"
}
mjpeg "$card/CLIP0001.AVI" 2
gst-launch-1.0 -q videotestsrc num-buffers=50 ! video/x-raw,width=320,height=240,framerate=25/1 ! jpegenc ! \
    avimux ! filesink location="$card/CLIP0002.AVI" >/dev/null
mjpeg "$card/CLIP0003.AVI" 3 testsrc2
# The clips are the user's own, as a card's are: the Wine user's, when Wine runs as
# another (scripts/test-windows.sh as root), who sets a changed clip's times as only an
# owner may. Read opens for writing too.
share_card() {
    chmod -R a+rwX "$card"
    if [ -n "${QUELLOR_WINE_USER:-}" ] && [ "$(id -u)" -eq 0 ]; then chown -R "$QUELLOR_WINE_USER" "$card"; fi
}
share_card
length=$(run_cli read "$(as_path "$card/CLIP0003.AVI")" | sed -n 's/.*header length to set is : //p')
[ -n "$length" ] || fail "quellor-cli read gave no header length"
head -c "$length" /dev/zero | dd of="$card/CLIP0003.AVI" conv=notrunc status=none
mjpeg "$work/whole.avi" 3 smptebars
head -c $(( $(stat -c %s "$work/whole.avi") * 2 / 3 )) "$work/whole.avi" >"$card/CLIP0004.AVI"
# A live source, so the writer is still at work when it is killed.
gst-launch-1.0 -q videotestsrc is-live=true ! video/x-raw,width=320,height=240,framerate=25/1 ! jpegenc ! \
    avimux ! filesink location="$card/CLIP0005.AVI" >/dev/null 2>&1 &
gst=$!
sleep 3
kill -9 "$gst"
{ wait "$gst"; } 2>/dev/null || true
gst=""
ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -t 1 -c:v mpeg4 -f mp4 "$card/MOVIE.AVI"
# The folder above the card stays ours alone, as the state folder inside it must be.
share_card
cp -a "$card" "$work/before"

# What the clips truly hold: the frames of the data, before anything is changed.
frames_of_data() { ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$1"; }
declare -A truth
truth[CLIP0003.AVI]=75
for clip in CLIP0004.AVI CLIP0005.AVI; do truth[$clip]=$(frames_of_data "$card/$clip" | tr -d ' ,'); done
for clip in "${!truth[@]}"; do [ "${truth[$clip]}" -gt 0 ] || fail "ffprobe finds no frames in $clip"; done

# ---- the window ---------------------------------------------------------------------

export XDG_STATE_HOME=$work/state XDG_CONFIG_HOME=$work/config
for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
if [ ${#emulator[@]} -eq 0 ]; then
    xev -root >/dev/null 2>&1 &
    keeper=$!
fi
(cd "$work" && exec timeout 300 "${emulator[@]}" "$app") >"$work/app.log" 2>&1 &
pid=$!
wid=$(timeout 90 xdotool search --sync --onlyvisible --name '^Quellor Rescue$' | head -n 1) ||
    fail "no window titled Quellor Rescue appeared"
[ -n "$wid" ] || fail "no window id"

# The card's path typed at once, as a person would, with no click and no Tab first: the
# keys go to the folder field, and Enter reads it. The pointer rests on the window, which
# takes the keys where no window manager gives it the focus.
sleep 2
xdotool mousemove --window "$wid" 380 330
sleep 0.5
xdotool type --delay 10 "$(as_path "$card")"
xdotool key Return

healthy() { run_cli inspect "$(as_path "$card/$1")" >/dev/null; }
wait_until() {  # SECONDS COMMAND...
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.5
    done
}
all_fixed() { healthy CLIP0003.AVI && healthy CLIP0004.AVI && healthy CLIP0005.AVI; }

# The list fills while the window answers; then Fix all (client point from the form:
# the button at 88,426 75x25). The window is clicked again until the work shows.
sleep 3
for _ in 1 2 3 4 5; do
    xdotool mousemove --window "$wid" 125 438 click 1
    wait_until 30 all_fixed && break
done
all_fixed || fail "after the card's path typed and Enter, then Fix all, not every fixable clip is healthy"

for clip in CLIP0001.AVI CLIP0002.AVI MOVIE.AVI; do
    cmp -s "$work/before/$clip" "$card/$clip" || fail "Fix all changed $clip"
done
for clip in CLIP0003.AVI CLIP0004.AVI CLIP0005.AVI; do
    frames=${truth[$clip]}
    counts=$(ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_frames,nb_read_packets \
        -of csv=p=0 "$card/$clip" | tr -d ' ')
    [ "$counts" = "$frames,$frames" ] || fail "$clip: ffprobe reads header,data frames $counts, expected $frames,$frames"
    seconds=$(ffprobe -v error -select_streams v:0 -show_entries stream=duration -of csv=p=0 "$card/$clip")
    expected=$(awk -v f="$frames" 'BEGIN { printf "%.6f", f / 25 }')
    [ "$seconds" = "$expected" ] || fail "$clip: ffprobe reads $seconds s, expected $expected"
    discovered=$(gst-discoverer-1.0 "$card/$clip" | sed -n 's/^ *Duration: //p' | head -n 1)
    want=$(awk -v f="$frames" 'BEGIN { s = f / 25; printf "0:00:%02d.%09d", int(s), (s - int(s)) * 1e9 + 0.5 }')
    [ "$discovered" = "$want" ] || fail "$clip: gst-discoverer-1.0 reads $discovered, expected $want"
done
echo "Fix all: 3 clips read by ffprobe and gst-discoverer-1.0 at their true frame counts and durations; the rest as they were"

# quellor-cli takes one change back from the terminal: the records are the same.
run_cli undo "$(as_path "$card/CLIP0003.AVI")" >"$work/cli-undo.txt" || { cat "$work/cli-undo.txt" >&2; fail "quellor-cli undo"; }
cmp -s "$work/before/CLIP0003.AVI" "$card/CLIP0003.AVI" || fail "quellor-cli undo did not give CLIP0003.AVI back"

# The window's Undo on the rest: the first row clicked, the others added with
# Shift+Down (the rows' height is the system's), then Undo (168,426 75x25).
as_before() {
    local clip
    for clip in CLIP0004.AVI CLIP0005.AVI; do cmp -s "$work/before/$clip" "$card/$clip" || return 1; done
}
for _ in 1 2 3 4 5; do
    xdotool mousemove --window "$wid" 100 100 click 1
    sleep 0.3
    for _ in 1 2 3 4 5; do xdotool key shift+Down; sleep 0.1; done
    sleep 0.3
    xdotool mousemove --window "$wid" 205 438 click 1
    wait_until 20 as_before && break
done
as_before || fail "the window's Undo did not give every clip back"
diff -r "$work/before" "$card" >&2 || fail "the card is not as it was"
echo "Undo: one clip from the terminal, the rest from the window, every byte as before"

# ---- closing ------------------------------------------------------------------------

if [ ${#emulator[@]} -eq 0 ]; then
    "$closer" "$wid" || fail "could not ask the window to close"
else
    for _ in $(seq 10); do
        xdotool windowfocus "$wid" 2>/dev/null || true
        xdotool key alt+F4
        for _ in $(seq 10); do
            kill -0 "$pid" 2>/dev/null || break 2
            sleep 0.3
        done
    done
fi
status=0
timeout 30 tail --pid="$pid" -f /dev/null || fail "the program did not end after its window closed"
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || fail "exit status $status, expected 0"
ls "$work/config/quellor/" 2>/dev/null | grep -q rescue || [ ${#emulator[@]} -gt 0 ] || fail "no settings were kept"
echo "PASS: the card read, fixed, checked by ffprobe and gst-discoverer-1.0, undone, and the window closed with status 0"
