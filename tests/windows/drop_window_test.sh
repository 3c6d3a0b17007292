#!/usr/bin/env bash
# quellor.exe under Wine takes a file dropped from outside (the XDND protocol, as a file
# manager drops it, through xdnd_drop built for the host): dropped onto the target
# field, the field holds the file's path as Windows names it; dropped beside the
# fields, nothing changes. window_probe.exe reads the fields from outside.
# Usage: drop_window_test.sh QUELLOR.EXE WINDOW_PROBE.EXE XDND-DROP -- EMULATOR...
set -euo pipefail
app=$1 probe_exe=$2 dropper=$3
shift 4
emulator=("$@")

[ -n "${DISPLAY:-}" ] || { echo "FAIL: no X display" >&2; exit 1; }
work=$(mktemp -d /tmp/quellor-drop.XXXXXX)
chmod 755 "$work"
pid=""
cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

dropped="$work/dropped clip.avi"
printf 'RIFF\370\037\000\000AVI LIST\054\001\000\000hdrl' >"$dropped"
chmod -R a+rwX "$work"
windows_path="Z:${dropped//\//\\}"

probe() { timeout 30 "${emulator[@]}" "$probe_exe" Quellor 2>/dev/null | tr -d '\r'; }
# Client coordinates from the form: Edit1 at (108,32) 398x19, Edit2 at (108,72).
edit_line() { printf 'control Edit at %s 398x19 [tabstop,autohscroll] "%s"' "$1" "$2"; }

(cd "$work" && exec timeout 180 "${emulator[@]}" "$app") >"$work/quellor.log" 2>&1 &
pid=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Quellor$' | head -n 1) || fail "no window titled Quellor"
[ -n "$window" ] || fail "no window titled Quellor"
sleep 2

# Beside the fields (left of Edit2, below the buttons): taken by the window, nothing changes.
"$dropper" "$window" 60 120 "$dropped" || true
sleep 1
probe | grep -qxF -- "$(edit_line 108,32 '')" || { probe >&2; fail "a drop beside the fields changed Edit1"; }

taken=no
for _ in 1 2 3; do
    "$dropper" "$window" 300 41 "$dropped" || true
    for _ in $(seq 20); do
        if probe | grep -qxF -- "$(edit_line 108,32 "$windows_path")"; then taken=yes && break 2; fi
        sleep 0.5
    done
done
[ "$taken" = yes ] || { probe >&2; fail "Edit1 does not hold the dropped file's path"; }
probe | grep -qxF -- "$(edit_line 108,72 '')" || { probe >&2; fail "the drop on Edit1 changed Edit2"; }
echo "PASS: the file dropped on the target field is its path ($windows_path); beside the fields nothing changed"
