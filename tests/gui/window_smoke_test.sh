#!/usr/bin/env bash
# The program as a user meets it: start it, wait for its window, type a path into the
# target field, press that row's Read button, copy the log view's text to the
# clipboard, compare it with the command line's output, close the window, and expect
# exit status 0. Needs an X display, xdotool and xclip.
# Usage: window_smoke_test.sh QUELLOR QUELLOR-CLI CLOSE-WINDOW
set -euo pipefail
app=$1 cli=$2 closer=$3

work=$(mktemp -d)
pid="" keeper=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; fi
  if [ -n "$keeper" ]; then kill "$keeper" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -s "$work/stderr" ] && sed 's/^/quellor stderr: /' "$work/stderr" >&2; exit 1; }

# A small AVI leading block: RIFF, size, "AVI ", LIST of 300 bytes, "hdrl", filler.
file="$work/clip 1.avi"
{ printf 'RIFF\370\037\000\000AVI LIST\054\001\000\000hdrl'; head -c 8168 /dev/zero; } > "$file"

# An X server without -noreset resets (refusing connections for a moment) whenever
# its last client leaves: one client held open for the whole test keeps it up.
for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xev -root >/dev/null 2>&1 &
keeper=$!
sleep 0.2

"$app" 2>"$work/stderr" &
pid=$!
# Our window by its class as well as its title: other programs may share the display.
wid=$(timeout 20 xdotool search --sync --onlyvisible --classname '^quellor$' | head -n 1) ||
  fail "no quellor window appeared"
[ -n "$wid" ] || fail "no window id"
[ "$(xdotool getwindowname "$wid")" = "Quellor" ] || fail "the window is not titled Quellor"
xprop -id "$wid" _NET_WM_ICON | grep -q 'Icon (32 x 32)' || fail "the window carries no 32x32 icon"

# Client-area coordinates from the form: Edit1 at (108,32) 398x19, BitBtn3 at
# (517,28) 53x25, Memo1 from y=136.
xdotool mousemove --window "$wid" 300 41 click 1
xdotool type --delay 2 "$file"
xdotool mousemove --window "$wid" 543 40 click 1

expected=$("$cli" read "$file" || true)
case "$expected" in *"$file"*) ;; *) fail "quellor-cli gave no Reading line for the file: $expected" ;; esac
[ "$(printf '%s\n' "$expected" | wc -l)" -gt 1 ] || fail "quellor-cli gave no summary: $expected"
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
  fail "the log view does not show what the Read command logs"
fi

"$closer" "$wid" || fail "could not ask the window to close"
status=0
timeout 20 tail --pid="$pid" -f /dev/null || fail "the program did not end after its window closed"
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || fail "exit status $status, expected 0"
echo "PASS: typed path read, log copied through the clipboard, window closed, exit status 0"
