#!/usr/bin/env bash
# quellor-cli.exe under Wine against the Linux quellor-cli: both repair the same
# damaged ffmpeg clip from the same good one, print the same 17 lines and write the
# same bytes, and ffmpeg reads the result. A device name is refused, never opened.
# inspect --json prints the same document on a long clip, its reads in batches.
# Usage: cli_matches_linux_test.sh LINUX-QUELLOR-CLI QUELLOR-CLI.EXE -- EMULATOR...
set -euo pipefail
linux_cli=$1 windows_cli=$2
shift 3
emulator=("$@")

work=$(mktemp -d /tmp/quellor-cli-wine.XXXXXX)
# The copy's undo records go to a folder of their own, not the caller's home nor the
# work folder, which is shared with the user Wine runs as (a state folder others may
# write is never used).
state=$(mktemp -d /tmp/quellor-cli-state.XXXXXX)
trap 'rm -rf "$work" "$state"' EXIT
export XDG_STATE_HOME=$state
fail() { echo "FAIL: $*" >&2; exit 1; }

for generator in testsrc2:good testsrc:original; do
    timeout 120 ffmpeg -nostdin -v error -y -f lavfi -i "${generator%%:*}=size=320x240:rate=25" -t 2 \
        -c:v mjpeg "$work/${generator##*:}.avi" || fail "ffmpeg could not make a clip"
done
# The damage: the target's first 600 bytes zeroed, its header wrecked.
damage() {
    cp "$work/original.avi" "$work/target.avi"
    dd if=/dev/zero of="$work/target.avi" bs=600 count=1 conv=notrunc status=none
    # Wine may run as another user (scripts/test-windows.sh), who must reach the files
    # and own the target: only its owner may date a file it changed (SetFileTime).
    chmod -R a+rwX "$work"
    if [ -n "${QUELLOR_WINE_USER:-}" ] && [ "$(id -u)" -eq 0 ]; then chown -R "$QUELLOR_WINE_USER" "$work"; fi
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

# inspect reads the chunk headers an index names in batches in flight together: the
# Linux build through io_uring, quellor-cli.exe through the system's overlapped reads.
# The same document for a clip of thousands of chunks, whole and with its header zeroed
# (then the walk finds movi by a search and the idx1 after it still foretells the rest).
timeout 120 ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=sample_rate=8000 \
    -t 80 -c:v mjpeg -q:v 31 -c:a pcm_s16le "$work/long.avi" || fail "ffmpeg could not make a long clip"
cp "$work/long.avi" "$work/long-zeroed.avi"
dd if=/dev/zero of="$work/long-zeroed.avi" bs=600 count=1 conv=notrunc status=none
chmod -R a+rwX "$work"
for clip in long long-zeroed; do
    timeout 60 "$linux_cli" inspect --json "$work/$clip.avi" >"$work/$clip-linux.json" || [ $? -eq 1 ] ||
        fail "the Linux quellor-cli could not inspect $clip.avi"
    timeout 120 "${emulator[@]}" "$windows_cli" inspect --json "$work/$clip.avi" >"$work/$clip-wine-crlf.json" ||
        [ $? -eq 1 ] || fail "quellor-cli.exe could not inspect $clip.avi"
    sed 's/\r$//' "$work/$clip-wine-crlf.json" >"$work/$clip-wine.json"
    cmp "$work/$clip-linux.json" "$work/$clip-wine.json" ||
        { diff "$work/$clip-linux.json" "$work/$clip-wine.json" >&2 || true; fail "inspect --json of $clip.avi differs"; }
    grep -q '"data_chunks": 2000,' "$work/$clip-linux.json" || fail "$clip.avi: not the 2000 frames ffmpeg wrote"
done
echo "inspect --json gives the same documents on a clip of 2000 frames, whole and with its header zeroed"
