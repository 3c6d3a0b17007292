#!/usr/bin/env bash
# quellor-cli.exe under Wine against the Linux quellor-cli for repair: both copy --repair
# a short clip's header into a long clip whose header is zeroed, and both repair a clip
# cut off mid-recording (its last chunk cut short, no index: the file grows), and both
# rescue the zeroed clip from a misfit and the short clip; each undo follows. The same
# lines and the same bytes after every step, and undo gives back the damaged clips.
# Usage: cli_repair_matches_linux_test.sh LINUX-QUELLOR-CLI QUELLOR-CLI.EXE -- EMULATOR...
set -euo pipefail
# shellcheck source=cli_steps.sh
source "$(dirname "$0")/cli_steps.sh"

for clip in 1:good 3:long; do
    timeout 120 ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi \
        -i sine=sample_rate=8000 -t "${clip%%:*}" -c:v mjpeg -c:a pcm_s16le "$work/${clip##*:}.avi" ||
        fail "ffmpeg could not make a clip"
done
timeout 120 ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=640x480:rate=25 -t 1 -c:v mjpeg "$work/wide.avi" ||
    fail "ffmpeg could not make a clip"
cp "$work/long.avi" "$work/zeroed.avi"
dd if=/dev/zero of="$work/zeroed.avi" bs=600 count=1 conv=notrunc status=none
# Cut inside the data, before the index, as a recording stopped by a power cut.
cp "$work/long.avi" "$work/cut.avi"
truncate -s $(($(stat -c %s "$work/long.avi") * 4 / 5 + 1)) "$work/cut.avi"

# Runs the steps with one quellor-cli; $1 names the side, the rest runs the program.
steps() {
    local side=$1
    shift
    cp "$work/zeroed.avi" "$work/target.avi"
    cp "$work/cut.avi" "$work/clip.avi"
    cp "$work/zeroed.avi" "$work/rescued.avi"
    share
    step "$side" copy-repair target.avi "$@" copy --repair "$work/good.avi" "$work/target.avi"
    step "$side" undo-copy-repair target.avi "$@" undo "$work/target.avi"
    step "$side" repair clip.avi "$@" repair "$work/clip.avi"
    step "$side" undo-repair clip.avi "$@" undo "$work/clip.avi"
    step "$side" rescue rescued.avi "$@" rescue "$work/rescued.avi" --donors "$work/wide.avi" "$work/good.avi"
    step "$side" undo-rescue rescued.avi "$@" undo "$work/rescued.avi"
}
steps linux "$linux_cli"
steps windows "${emulator[@]}" "$windows_cli"

same copy-repair undo-copy-repair repair undo-repair rescue undo-rescue
ends_ok copy-repair undo-copy-repair repair undo-repair undo-rescue
grep -q "^   Donor, the best of 2: $work/good.avi: fits" "$work/windows-rescue.log" || fail "rescue did not take good.avi"
[ "$(tail -n 2 "$work/windows-rescue.log")" = "   Verdict: healthy: Healthy: the header agrees with the data.
exit 0" ] || fail "rescue did not end healthy"
grep -q '^Repairing ' "$work/windows-copy-repair.log" || fail "copy --repair did not repair"
[ "$(stat -c %s "$work/windows-repair.avi")" -gt "$(stat -c %s "$work/cut.avi")" ] || fail "the cut clip got no index"
cmp "$work/zeroed.avi" "$work/windows-undo-copy-repair.avi" || fail "undo did not give back the zeroed clip"
cmp "$work/cut.avi" "$work/windows-undo-repair.avi" || fail "undo did not give back the cut clip"
cmp "$work/zeroed.avi" "$work/windows-undo-rescue.avi" || fail "undo did not give back the zeroed clip after rescue"
echo "copy --repair, repair, rescue and their undo: the same lines and bytes as Linux; the clips as they were"
