#!/usr/bin/env bash
# quellor-cli.exe under Wine against the Linux quellor-cli: both repair the same
# damaged ffmpeg clip from the same good one, print the same 17 lines and write the
# same bytes, and ffmpeg reads the result. A device name is refused, never opened.
# Usage: cli_matches_linux_test.sh LINUX-QUELLOR-CLI QUELLOR-CLI.EXE -- EMULATOR...
set -euo pipefail
linux_cli=$1 windows_cli=$2
shift 3
emulator=("$@")

work=$(mktemp -d /tmp/quellor-cli-wine.XXXXXX)
trap 'rm -rf "$work"' EXIT
# The copy's undo records stay in the work folder, not in the caller's home.
export XDG_STATE_HOME=$work/state
fail() { echo "FAIL: $*" >&2; exit 1; }

for generator in testsrc2:good testsrc:original; do
    timeout 120 ffmpeg -nostdin -v error -y -f lavfi -i "${generator%%:*}=size=320x240:rate=25" -t 2 \
        -c:v mjpeg "$work/${generator##*:}.avi" || fail "ffmpeg could not make a clip"
done
# The damage: the target's first 600 bytes zeroed, its header wrecked.
damage() {
    cp "$work/original.avi" "$work/target.avi"
    dd if=/dev/zero of="$work/target.avi" bs=600 count=1 conv=notrunc status=none
    # Wine may run as another user (scripts/test-windows.sh), who must reach the files.
    chmod -R a+rwX "$work"
}

damage
timeout 60 "$linux_cli" copy "$work/good.avi" "$work/target.avi" >"$work/linux.log" ||
    fail "the Linux quellor-cli did not repair the clip"
cp "$work/target.avi" "$work/linux-repaired.avi"

damage
# The same path texts on both sides (Wine takes a Unix path as it is), so the lines
# must be equal byte for byte; Windows ends each printed line with CR LF.
timeout 60 "${emulator[@]}" "$windows_cli" copy "$work/good.avi" "$work/target.avi" >"$work/wine-crlf.log" ||
    { cat "$work/wine-crlf.log" >&2; fail "quellor-cli.exe did not repair the clip"; }
sed 's/\r$//' "$work/wine-crlf.log" >"$work/wine.log"

cmp "$work/linux.log" "$work/wine.log" ||
    { diff "$work/linux.log" "$work/wine.log" >&2 || true; fail "quellor-cli.exe printed other lines than quellor-cli"; }
[ "$(wc -l <"$work/wine.log")" -eq 17 ] || fail "the repair did not print 17 lines"
grep -qx '   Warning : Headers have different length.' "$work/wine.log" || fail "no warning line"
grep -qx '   Total header length to copy is : 4680' "$work/wine.log" || fail "no header length 4680"
[ "$(tail -n 1 "$work/wine.log")" = " O.K." ] || fail "the repair did not end with \" O.K.\""
cmp "$work/linux-repaired.avi" "$work/target.avi" || fail "quellor-cli.exe wrote other bytes than quellor-cli"
cmp -n 4680 "$work/good.avi" "$work/target.avi" || fail "the header is not the good clip's"
cmp -i 4680 "$work/original.avi" "$work/target.avi" || fail "bytes past the header changed"
timeout 120 ffmpeg -nostdin -v error -f avi -i "$work/target.avi" -f null - || fail "ffmpeg cannot read the repaired clip"
echo "same 17 lines, same bytes; ffmpeg reads the repaired clip"

# NUL opens the null device in any folder; reading or writing it must never be tried.
if timeout 60 "${emulator[@]}" "$windows_cli" read NUL >"$work/device-crlf.log"; then fail "reading NUL succeeded"; fi
printf 'Reading "NUL"\n   Failed opening the file. code is 5\n' >"$work/device-expected.log"
sed 's/\r$//' "$work/device-crlf.log" | cmp - "$work/device-expected.log" ||
    { cat "$work/device-crlf.log" >&2; fail "NUL was not refused with code 5"; }
echo "NUL refused with code 5"
