#!/usr/bin/env bash
# quellor-cli.exe under Wine against the Linux quellor-cli on recordings broken as users'
# break: a clip whose first 64 KiB (its LIST movi header and first frames with them)
# were zeroed, rescued from a short clip; the same clip rescued with --no-donor where
# the data does not say enough (nothing changes) and with --audio where it does; a
# closed clip followed by an older recording's bytes, repaired (set aside); a
# clip with a zeroed sector inside a frame, its frames read and the damaged one cut.
# The same lines and the same bytes after every step, and undo gives back the clips.
# Usage: cli_breakage_matches_linux_test.sh LINUX-QUELLOR-CLI QUELLOR-CLI.EXE -- EMULATOR...
set -euo pipefail
# shellcheck source=cli_steps.sh
source "$(dirname "$0")/cli_steps.sh"

clip() {  # SECONDS NAME
    timeout 120 ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi \
        -i sine=sample_rate=8000 -t "$1" -c:v mjpeg -c:a pcm_s16le "$work/$2.avi" || fail "ffmpeg could not make a clip"
}
clip 2 short
clip 6 long
clip 4 new
clip 7 old
cp "$work/long.avi" "$work/zeroed.avi"
dd if=/dev/zero of="$work/zeroed.avi" bs=65536 count=1 conv=notrunc status=none
cp "$work/old.avi" "$work/stale.avi"
dd if="$work/new.avi" of="$work/stale.avi" conv=notrunc status=none
timeout 120 ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=640x480:rate=25 -t 1 -c:v mjpeg -q:v 2 \
    "$work/sector.avi" || fail "ffmpeg could not make a clip"
dd if=/dev/zero of="$work/sector.avi" bs=4096 seek=$(($(stat -c %s "$work/sector.avi") / 2 / 4096)) count=1 \
    conv=notrunc status=none

steps() {
    local side=$1
    shift
    cp "$work/zeroed.avi" "$work/rescued.avi"
    cp "$work/zeroed.avi" "$work/alone.avi"
    cp "$work/stale.avi" "$work/closed.avi"
    share
    step "$side" rescue rescued.avi "$@" rescue "$work/rescued.avi" --donors "$work/short.avi"
    step "$side" undo-rescue rescued.avi "$@" undo "$work/rescued.avi"
    step "$side" no-donor-refused alone.avi "$@" rescue "$work/alone.avi" --no-donor --fps 25
    step "$side" no-donor alone.avi "$@" rescue "$work/alone.avi" --no-donor --audio 8000:1:16
    step "$side" undo-no-donor alone.avi "$@" undo "$work/alone.avi"
    step "$side" repair-closed closed.avi "$@" repair "$work/closed.avi"
    cp "$work/sector.avi" "$work/cut.avi"
    step "$side" frames cut.avi "$@" inspect --frames "$work/cut.avi"
    step "$side" cut cut.avi "$@" repair --cut-damaged "$work/cut.avi"
    step "$side" undo-cut cut.avi "$@" undo "$work/cut.avi"
}
steps linux "$linux_cli"
steps windows "${emulator[@]}" "$windows_cli"

same rescue undo-rescue no-donor-refused no-donor undo-no-donor repair-closed cut undo-cut
ends_ok undo-rescue undo-no-donor repair-closed cut undo-cut
# The frames' lines are Linux's, but for the advice naming the path as each system's
# shell quotes it.
cmp <(grep -v "^  frames verdict: " "$work/linux-frames.log") <(grep -v "^  frames verdict: " "$work/windows-frames.log") ||
    fail "frames: other lines than Linux"
grep -q "^  frames verdict: 1 damaged frame: " "$work/windows-frames.log" || fail "the zeroed sector's frame was not found"
grep -q "^   Cut: stream 0 frame " "$work/windows-cut.log" || fail "the damaged frame was not cut"
cmp "$work/sector.avi" "$work/windows-undo-cut.avi" || fail "undo did not give back the clip after the cut"
for name in rescue no-donor; do
    [ "$(tail -n 2 "$work/windows-$name.log")" = "   Verdict: healthy: Healthy: the header agrees with the data.
exit 0" ] || fail "$name did not end healthy"
done
grep -q "^   LIST 'movi' header at " "$work/windows-rescue.log" || fail "rescue put back no LIST movi header"
grep -q "^   Nothing was changed.$" "$work/windows-no-donor-refused.log" || fail "--no-donor without --audio changed the clip"
grep -q "^   bytes after the clip's end at $(stat -c %s "$work/new.avi"): " "$work/windows-repair-closed.log" ||
    fail "the older recording's bytes were not set aside where the clip ends"
grep -q "^   Left: set_aside_tail: " "$work/windows-repair-closed.log" || fail "the older recording's bytes were not left outside"
cmp "$work/zeroed.avi" "$work/windows-undo-rescue.avi" || fail "undo did not give back the zeroed clip after rescue"
cmp "$work/zeroed.avi" "$work/windows-no-donor-refused.avi" || fail "a refused rescue changed the clip"
cmp "$work/zeroed.avi" "$work/windows-undo-no-donor.avi" || fail "undo did not give back the zeroed clip after --no-donor"
# The JUNK header over the older recording's first 8 bytes, and nothing else.
cmp -l "$work/stale.avi" "$work/windows-repair-closed.avi" |
    awk -v at="$(stat -c %s "$work/new.avi")" '$1 <= at || $1 > at + 8 { bad = 1 } END { exit bad }' ||
    fail "repair changed more of a closed clip than the older recording's first 8 bytes"
echo "rescue of a zeroed start, rescue --no-donor, repair of a closed clip, a damaged frame found and cut, and their undo: the same lines and bytes as Linux"
