#!/usr/bin/env bash
# quellor-cli.exe under Wine against the Linux quellor-cli for copy and undo: both copy
# the same header into the same damaged clip and undo it, printing the same lines and
# leaving the same bytes (the clip as it was); both refuse to undo a clip written to
# since, and both put it back with --force.
# Usage: cli_undo_matches_linux_test.sh LINUX-QUELLOR-CLI QUELLOR-CLI.EXE -- EMULATOR...
set -euo pipefail
linux_cli=$1 windows_cli=$2
shift 3
emulator=("$@")

work=$(mktemp -d /tmp/quellor-undo-wine.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# The Linux records stay in the work folder; the Windows ones go to the Wine prefix's
# %LOCALAPPDATA%, where undo removes them again.
export XDG_STATE_HOME=$work/state

for generator in testsrc2:good testsrc:original; do
    timeout 120 ffmpeg -nostdin -v error -y -f lavfi -i "${generator%%:*}=size=320x240:rate=25" -t 1 \
        -c:v mjpeg "$work/${generator##*:}.avi" || fail "ffmpeg could not make a clip"
done
cp "$work/original.avi" "$work/damaged.avi"
dd if=/dev/zero of="$work/damaged.avi" bs=600 count=1 conv=notrunc status=none

# Runs the steps with one quellor-cli; $1 names the side, the rest runs the program.
# Every output is kept with CR LF made LF, the bytes after each step as side-STEP.avi.
steps() {
    local side=$1
    shift
    run() {
        local name=$1
        shift
        local status=0
        timeout 60 "$@" >"$work/$side-$name.crlf" || status=$?
        sed 's/\r$//' "$work/$side-$name.crlf" >"$work/$side-$name.log"
        echo "exit $status" >>"$work/$side-$name.log"
        cp "$work/target.avi" "$work/$side-$name.avi"
    }
    cp "$work/damaged.avi" "$work/target.avi"
    # Wine may run as another user (scripts/test-windows.sh), who must reach the files.
    chmod -R a+rwX "$work"
    run copy "$@" copy "$work/good.avi" "$work/target.avi"
    run undo "$@" undo "$work/target.avi"
    run copy-again "$@" copy "$work/good.avi" "$work/target.avi"
    # Written to by another program: the same bytes, a later time.
    touch -d '+1 minute' "$work/target.avi"
    run refused "$@" undo "$work/target.avi"
    run forced "$@" undo --force "$work/target.avi"
}
steps linux "$linux_cli"
steps windows "${emulator[@]}" "$windows_cli"

for step in copy undo copy-again refused forced; do
    cmp "$work/linux-$step.log" "$work/windows-$step.log" ||
        { diff "$work/linux-$step.log" "$work/windows-$step.log" >&2 || true; fail "$step: other lines than Linux"; }
    cmp "$work/linux-$step.avi" "$work/windows-$step.avi" || fail "$step: other bytes than Linux"
done
cmp -n 4680 "$work/good.avi" "$work/windows-copy.avi" || fail "the copy did not write the good clip's header"
for step in undo forced; do
    cmp "$work/damaged.avi" "$work/windows-$step.avi" || fail "$step did not give back the clip as it was"
    [ "$(tail -n 2 "$work/windows-$step.log")" = " O.K.
exit 0" ] || fail "$step did not end with \" O.K.\" and exit status 0"
done
cmp "$work/windows-copy-again.avi" "$work/windows-refused.avi" || fail "a refused undo changed the clip"
grep -q '^   Refused: the file changed since its undo record was written' "$work/windows-refused.log" ||
    fail "undo of a clip written to since was not refused"
[ "$(tail -n 1 "$work/windows-refused.log")" = "exit 1" ] || fail "a refused undo did not exit with 1"
echo "copy, undo, refused and forced undo: the same lines and bytes as Linux; the clip as it was"
