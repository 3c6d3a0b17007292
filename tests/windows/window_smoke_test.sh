#!/usr/bin/env bash
# quellor.exe as a user meets it under Wine: the window maps, a path typed into the
# target field is Read (its zero byte shown as ^@), and Alt+F4 ends the program with
# exit status 0. Needs an X display and xdotool; window_probe.exe reads the window
# from outside.
# Usage: window_smoke_test.sh QUELLOR.EXE WINDOW_PROBE.EXE -- EMULATOR...
set -euo pipefail
app=$1 probe_exe=$2
shift 3
emulator=("$@")

[ -n "${DISPLAY:-}" ] || { echo "FAIL: no X display" >&2; exit 1; }
work=$(mktemp -d /tmp/quellor-smoke.XXXXXX)
chmod 755 "$work"
pid=""
cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -s "$work/quellor.log" ] && sed 's/^/quellor: /' "$work/quellor.log" >&2; exit 1; }

# A leading block whose RIFF code holds a zero byte, in a folder whose name has a space.
files="$work/gui files"
mkdir -p "$files"
typed="$files/zero byte.avi"
printf 'R\000FF\204\003\000\000AVI LIST\174\001\000\000' >"$typed"
head -c 5000 /dev/zero >>"$typed"
chmod -R a+rwX "$work"

probe() { timeout 30 "${emulator[@]}" "$probe_exe" Quellor 2>/dev/null | tr -d '\r'; }
# Waits up to 20 s for the probe's report to hold a line.
wait_for_line() {
    for _ in $(seq 40); do
        if probe | grep -qxF -- "$1"; then return 0; fi
        sleep 0.5
    done
    return 1
}

(cd "$files" && exec timeout 180 "${emulator[@]}" "$app") >"$work/quellor.log" 2>&1 &
pid=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Quellor$' | head -n 1) || fail "no window titled Quellor"
[ -n "$window" ] || fail "no window titled Quellor"

# Client coordinates from the form: Edit1 at (108,32) 398x19, BitBtn3 at (517,28).
# Keys pressed before the field has the focus would be lost, so a short text is
# cleared and typed again.
edit1="control Edit at 108,32 398x19 [tabstop,autohscroll] \"$typed\""
typed_ok=no
for _ in 1 2 3; do
    xdotool mousemove --window "$window" 300 41 click 1
    sleep 0.5
    xdotool key End shift+Home Delete
    xdotool type --delay 15 "$typed"
    if wait_for_line "$edit1"; then typed_ok=yes && break; fi
done
[ "$typed_ok" = yes ] || { probe >&2; fail "Edit1 does not hold the typed path"; }
xdotool mousemove --window "$window" 543 40 click 1
cat >"$work/read-expected.txt" <<READ
| Reading "$typed"
|    RIFF : [R^@FF]
|    Size : 900
|    TYPE : [AVI ]
|    LIST : [LIST]
|    Size : 380
|    Total header length to set is : 396
READ
wait_for_line '|    Total header length to set is : 396' || { probe >&2; fail "the Read's lines did not appear"; }
probe | grep '^| ' | diff "$work/read-expected.txt" - >&2 || fail "the log view does not show the Read's lines"

# Alt+F4 closes the window. With no window manager the window gets the keyboard back
# only once it is active again, so the keys are pressed again until the process ends.
for _ in $(seq 10); do
    xdotool windowfocus "$window" 2>/dev/null || true
    xdotool mousemove --window "$window" 300 200 click 1 2>/dev/null || true
    xdotool key alt+F4
    for _ in $(seq 10); do
        kill -0 "$pid" 2>/dev/null || break 2
        sleep 0.3
    done
done
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || fail "quellor.exe ended with status $status after Alt+F4"
echo "PASS: window mapped, typed path read (zero byte as ^@), Alt+F4 ended it with status 0"
