#!/usr/bin/env bash
# Files dropped from outside, as a file manager drops them (the XDND protocol, through
# xdnd_drop): onto the main window's target field, whose Read then logs what the command
# line's read prints; and onto Quellor Rescue's folder field, whose folder it reads (the
# folder it keeps in its settings shows it). Needs an X display, xdotool and xclip.
# Usage: drop_window_test.sh QUELLOR QUELLOR-RESCUE QUELLOR-CLI CLOSE-WINDOW XDND-DROP
set -euo pipefail
app=$1 rescue=$2 cli=$3 closer=$4 dropper=$5

work=$(mktemp -d)
pids=() keeper=""
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  if [ -n "$keeper" ]; then kill "$keeper" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A name with a space and a percent sign: the uri-list escapes both.
file="$work/clip 100%.avi"
{ printf 'RIFF\370\037\000\000AVI LIST\054\001\000\000hdrl'; head -c 8168 /dev/zero; } > "$file"
mkdir -p "$work/card dir"
cp "$file" "$work/card dir/CLIP0001.AVI"

for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xev -root >/dev/null 2>&1 &
keeper=$!
sleep 0.2
export XDG_STATE_HOME=$work/state XDG_CONFIG_HOME=$work/config

# ---- the main window: the drop fills Edit1 (client 108,32 398x19), Read logs it -----
"$app" 2>"$work/stderr" &
pids+=($!)
wid=$(timeout 20 xdotool search --sync --onlyvisible --classname '^quellor$' | head -n 1) || fail "no quellor window"
sleep 0.5
"$dropper" "$wid" 300 41 "$file" || fail "the main window did not take the drop on its target field"
xdotool mousemove --window "$wid" 543 40 click 1
expected=$("$cli" read "$file" || true)
shown=""
for _ in $(seq 1 50); do
  xdotool mousemove --window "$wid" 300 220 click 1
  xdotool key ctrl+a ctrl+c
  shown=$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)
  [ "$shown" = "$expected" ] && break
  sleep 0.1
done
if [ "$shown" != "$expected" ]; then
  diff <(printf '%s\n' "$expected") <(printf '%s\n' "$shown") >&2 || true
  fail "Read after the drop does not log what quellor-cli read prints for the dropped file"
fi
"$closer" "$wid" || fail "could not close the main window"
echo "main window: the dropped file is the target field's path, read as quellor-cli reads it"

# ---- Quellor Rescue: the drop onto its folder field (client 116,10 430x21) is read ---
"$rescue" 2>"$work/rescue-stderr" &
pids+=($!)
wid=$(timeout 20 xdotool search --sync --onlyvisible --classname '^quellor-rescue$' | head -n 1) ||
  fail "no quellor-rescue window"
sleep 0.5
"$dropper" "$wid" 300 20 "$work/card dir" || fail "Quellor Rescue did not take the drop on its folder field"
conf=$work/config/quellor/quellor-rescue.conf
for _ in $(seq 1 50); do
  grep -qxF "folder=$work/card dir" "$conf" 2>/dev/null && break
  sleep 0.1
done
grep -qxF "folder=$work/card dir" "$conf" 2>/dev/null || fail "Quellor Rescue did not read the dropped folder"
"$closer" "$wid" || fail "could not close Quellor Rescue"
echo "PASS: a file dropped on the main window's field and a folder on Quellor Rescue's, each taken there"
