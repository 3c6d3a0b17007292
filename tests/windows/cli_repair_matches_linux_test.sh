#!/usr/bin/env bash
# quellor-cli.exe under Wine against the Linux quellor-cli for repair: both copy --repair
# a short clip's header into a long clip whose header is zeroed, and both repair a clip
# cut off mid-recording (its last chunk cut short, no index: the file grows); each undo
# follows. The same lines and the same bytes after every step, and undo gives back the
# damaged clips.
# Usage: cli_repair_matches_linux_test.sh LINUX-QUELLOR-CLI QUELLOR-CLI.EXE -- EMULATOR...
set -euo pipefail
linux_cli=$1 windows_cli=$2
shift 3
emulator=("$@")

work=$(mktemp -d /tmp/quellor-repair-wine.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# The Linux records stay in the work folder; the Windows ones go to the Wine prefix's
# %LOCALAPPDATA%, where undo removes them again.
export XDG_STATE_HOME=$work/state

for clip in 1:good 3:long; do
    timeout 120 ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi \
        -i sine=sample_rate=8000 -t "${clip%%:*}" -c:v mjpeg -c:a pcm_s16le "$work/${clip##*:}.avi" ||
        fail "ffmpeg could not make a clip"
done
cp "$work/long.avi" "$work/zeroed.avi"
dd if=/dev/zero of="$work/zeroed.avi" bs=600 count=1 conv=notrunc status=none
# Cut inside the data, before the index, as a recording stopped by a power cut.
cp "$work/long.avi" "$work/cut.avi"
truncate -s $(($(stat -c %s "$work/long.avi") * 4 / 5 + 1)) "$work/cut.avi"

# Runs the steps with one quellor-cli; $1 names the side, the rest runs the program.
# Every output is kept with CR LF made LF, the bytes after each step as side-STEP.avi.
steps() {
    local side=$1
    shift
    run() {
        local name=$1 file=$2
        shift 2
        local status=0
        timeout 60 "$@" >"$work/$side-$name.crlf" || status=$?
        sed 's/\r$//' "$work/$side-$name.crlf" >"$work/$side-$name.log"
        echo "exit $status" >>"$work/$side-$name.log"
        cp "$work/$file" "$work/$side-$name.avi"
    }
    cp "$work/zeroed.avi" "$work/target.avi"
    cp "$work/cut.avi" "$work/clip.avi"
    # Wine may run as another user (scripts/test-windows.sh), who must reach the files.
    chmod -R a+rwX "$work"
    run copy-repair target.avi "$@" copy --repair "$work/good.avi" "$work/target.avi"
    run undo-copy-repair target.avi "$@" undo "$work/target.avi"
    run repair clip.avi "$@" repair "$work/clip.avi"
    run undo-repair clip.avi "$@" undo "$work/clip.avi"
}
steps linux "$linux_cli"
steps windows "${emulator[@]}" "$windows_cli"

for step in copy-repair undo-copy-repair repair undo-repair; do
    cmp "$work/linux-$step.log" "$work/windows-$step.log" ||
        { diff "$work/linux-$step.log" "$work/windows-$step.log" >&2 || true; fail "$step: other lines than Linux"; }
    cmp "$work/linux-$step.avi" "$work/windows-$step.avi" || fail "$step: other bytes than Linux"
    [ "$(tail -n 2 "$work/windows-$step.log")" = " O.K.
exit 0" ] || fail "$step did not end with \" O.K.\" and exit status 0"
done
grep -q '^Repairing ' "$work/windows-copy-repair.log" || fail "copy --repair did not repair"
[ "$(stat -c %s "$work/windows-repair.avi")" -gt "$(stat -c %s "$work/cut.avi")" ] || fail "the cut clip got no index"
cmp "$work/zeroed.avi" "$work/windows-undo-copy-repair.avi" || fail "undo did not give back the zeroed clip"
cmp "$work/cut.avi" "$work/windows-undo-repair.avi" || fail "undo did not give back the cut clip"
echo "copy --repair, repair and their undo: the same lines and bytes as Linux; the clips as they were"
