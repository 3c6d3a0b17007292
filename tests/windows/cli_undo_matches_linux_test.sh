#!/usr/bin/env bash
# quellor-cli.exe under Wine against the Linux quellor-cli for copy and undo: both copy
# the same header into the same damaged clip and undo it, printing the same lines and
# leaving the same bytes (the clip as it was); both refuse to undo a clip written to
# since, and both put it back with --force.
# Usage: cli_undo_matches_linux_test.sh LINUX-QUELLOR-CLI QUELLOR-CLI.EXE -- EMULATOR...
set -euo pipefail
# shellcheck source=cli_steps.sh
source "$(dirname "$0")/cli_steps.sh"

for generator in testsrc2:good testsrc:original; do
    timeout 120 ffmpeg -nostdin -v error -y -f lavfi -i "${generator%%:*}=size=320x240:rate=25" -t 1 \
        -c:v mjpeg "$work/${generator##*:}.avi" || fail "ffmpeg could not make a clip"
done
cp "$work/original.avi" "$work/damaged.avi"
dd if=/dev/zero of="$work/damaged.avi" bs=600 count=1 conv=notrunc status=none

# Runs the steps with one quellor-cli; $1 names the side, the rest runs the program.
steps() {
    local side=$1
    shift
    cp "$work/damaged.avi" "$work/target.avi"
    share
    step "$side" copy target.avi "$@" copy "$work/good.avi" "$work/target.avi"
    step "$side" undo target.avi "$@" undo "$work/target.avi"
    step "$side" copy-again target.avi "$@" copy "$work/good.avi" "$work/target.avi"
    # Written to by another program: the same bytes, a later time.
    touch -d '+1 minute' "$work/target.avi"
    step "$side" refused target.avi "$@" undo "$work/target.avi"
    step "$side" forced target.avi "$@" undo --force "$work/target.avi"
}
steps linux "$linux_cli"
steps windows "${emulator[@]}" "$windows_cli"

same copy undo copy-again refused forced
cmp -n 4680 "$work/good.avi" "$work/windows-copy.avi" || fail "the copy did not write the good clip's header"
for name in undo forced; do
    cmp "$work/damaged.avi" "$work/windows-$name.avi" || fail "$name did not give back the clip as it was"
done
ends_ok undo forced
cmp "$work/windows-copy-again.avi" "$work/windows-refused.avi" || fail "a refused undo changed the clip"
grep -q '^   Refused: the file changed since its undo record was written' "$work/windows-refused.log" ||
    fail "undo of a clip written to since was not refused"
[ "$(tail -n 1 "$work/windows-refused.log")" = "exit 1" ] || fail "a refused undo did not exit with 1"
echo "copy, undo, refused and forced undo: the same lines and bytes as Linux; the clip as it was"
