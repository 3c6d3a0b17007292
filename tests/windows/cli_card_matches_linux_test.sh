#!/usr/bin/env bash
# quellor-cli.exe under Wine against the Linux quellor-cli on a card of clips: two good
# clips, one whose header is zeroed, one whose writer was killed before its index, one
# cut short, one of noise, one in a subfolder. Both triage it (lines and --json), rescue
# --all it, triage it again and undo --all it: the same lines after every step, the same
# bytes of every clip after rescue --all, and every clip back as it was after undo --all.
# Usage: cli_card_matches_linux_test.sh LINUX-QUELLOR-CLI QUELLOR-CLI.EXE -- EMULATOR...
set -euo pipefail
# shellcheck source=cli_steps.sh
source "$(dirname "$0")/cli_steps.sh"

record() {  # SECONDS OUTPUT [ffmpeg output options...]
    local seconds=$1
    shift
    timeout 120 ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi \
        -i sine=sample_rate=8000 -t "$seconds" -c:v mjpeg -c:a pcm_s16le "$@" || fail "ffmpeg could not make a clip"
}
made=$work/made
mkdir -p "$made/sub"
record 2 "$made/A-good.avi"
record 3 "$made/B-good.avi"
cp "$made/B-good.avi" "$made/C-zeroed.AVI"
dd if=/dev/zero of="$made/C-zeroed.AVI" bs=600 count=1 conv=notrunc status=none
# A writer that cannot seek leaves its header's lengths unset and writes no index.
record 2 -f avi pipe:1 >"$made/D-killed.avi"
cp "$made/B-good.avi" "$made/E-cut.avi"
truncate -s $(($(stat -c %s "$made/B-good.avi") * 3 / 5 + 1)) "$made/E-cut.avi"
head -c 9000 /dev/zero | tr '\0' 'Z' >"$made/F-noise.avi"
cp "$made/A-good.avi" "$made/sub/G-zeroed.avi"
dd if=/dev/zero of="$made/sub/G-zeroed.avi" bs=600 count=1 conv=notrunc status=none

# The card's bytes, one checksum line per clip, by name.
sums() { (cd "$work/card" && find . -type f | LC_ALL=C sort | xargs sha256sum); }

# card_step SIDE NAME COMMAND...: as step, with the card's checksums in SIDE-NAME.sums.
card_step() {
    local side=$1 name=$2
    shift 2
    local status=0
    timeout 120 "$@" >"$work/$side-$name.crlf" || status=$?
    sed 's/\r$//' "$work/$side-$name.crlf" >"$work/$side-$name.log"
    echo "exit $status" >>"$work/$side-$name.log"
    sums >"$work/$side-$name.sums"
}

steps() {
    local side=$1
    shift
    rm -rf "$work/card"
    cp -r "$made" "$work/card"
    share
    # A change dates the clip it wrote (SetFileTime), which the system lets only the
    # file's owner do: the user Wine runs as gets the card, as a user owns their card.
    if [ "$side" = windows ] && [ -n "${QUELLOR_WINE_USER:-}" ] && [ "$(id -u)" -eq 0 ]; then
        chown -R "$QUELLOR_WINE_USER" "$work/card"
    fi
    card_step "$side" triage "$@" triage -r "$work/card"
    card_step "$side" json "$@" triage -r --json "$work/card"
    card_step "$side" rescue "$@" rescue --all -r "$work/card"
    card_step "$side" after "$@" triage -r "$work/card"
    card_step "$side" undo "$@" undo --all -r "$work/card"
}
steps linux "$linux_cli"
pristine=$(cd "$made" && find . -type f | LC_ALL=C sort | xargs sha256sum)
steps windows "${emulator[@]}" "$windows_cli"

for name in triage json rescue after undo; do
    cmp "$work/linux-$name.log" "$work/windows-$name.log" ||
        { diff "$work/linux-$name.log" "$work/windows-$name.log" >&2 || true; fail "$name: other lines than Linux"; }
    cmp "$work/linux-$name.sums" "$work/windows-$name.sums" || fail "$name: other bytes than Linux"
done
grep -q "^7 clips: 2 healthy, 2 need repair, 2 need a donor (2 with a donor that fits), 1 cannot be helped$" \
    "$work/windows-triage.log" || fail "triage did not sort the clips as expected"
grep -q "^Summary of 7 clips: 2 were healthy, 2 repaired, 2 rescued with a donor, 1 cannot be helped$" \
    "$work/windows-rescue.log" || fail "rescue --all did not mend every clip it could"
grep -q "^7 clips: 6 healthy, " "$work/windows-after.log" || fail "the mended clips are not healthy"
[ "$(tail -n 2 "$work/windows-undo.log")" = "Summary of 7 clips: 4 put back, 0 refused or failed, 3 without a record
exit 0" ] || fail "undo --all did not put back the four clips"
[ "$pristine" = "$(cat "$work/windows-undo.sums")" ] || fail "undo --all did not give every clip back"
echo "triage, rescue --all and undo --all: the same lines and bytes as Linux; the card as it was"
