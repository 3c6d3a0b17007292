#!/usr/bin/env bash
# Builds the Windows program with MinGW-w64 and tests it under Wine:
#   - i686 (the 32-bit program we ship) and x86_64 (the same sources; this kernel runs
#     no 32-bit code, so Wine runs the 64-bit build here);
#   - the engine's test suite, cross-built, under Wine (as a user other than root:
#     Wine lets root write read-only files, which Windows refuses everybody);
#   - quellor-cli.exe repairing a damaged ffmpeg clip exactly as the Linux build does;
#   - quellor.exe under Wine on the X display: the window maps, a typed path is Read,
#     Alt+F4 ends it with exit status 0;
#   - the i686 quellor.exe's PE headers, icon and version record.
# Needs an X display for the window (scripts/test.sh provides one). Packages:
# scripts/packages-windows.txt.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

jobs=$(nproc)
build64=${QUELLOR_BUILD_WIN64:-$root/build-win64}
build32=${QUELLOR_BUILD_WIN32:-$root/build-win32}

step() { printf -- '-- %s\n' "$*"; }
fail() { printf 'test-windows: FAILED: %s\n' "$*" >&2; exit 1; }

# Runs a command as the given user (the caller when it is that user).
as_user() {
    local user=$1
    shift
    if [ "$user" = "$(id -un)" ]; then
        "$@"
    else
        setpriv --reuid="$user" --regid="$(id -gn "$user")" --clear-groups \
            env -u DISPLAY -u XAUTHORITY HOME="$scratch/home-$user" "$@"
    fi
}

# Everything Wine needs lives in a scratch folder: prefixes, copies of the programs,
# test files. Nothing is read from or written to the caller's home.
scratch=$(mktemp -d /tmp/quellor-wine.XXXXXX)
chmod 755 "$scratch"
cleanup() {
    local status=$?
    for prefix in "$scratch"/prefix-*; do
        [ -d "$prefix" ] || continue
        as_user "$(stat -c %U "$prefix")" env WINEPREFIX="$prefix" timeout 20 wineserver -k >/dev/null 2>&1 || true
    done
    rm -rf "$scratch"
    exit "$status"
}
trap cleanup EXIT

export WINEDEBUG=-all
# No Mono or Gecko download prompts: nothing here needs .NET or the HTML engine.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEARCH

# ---- build ----------------------------------------------------------------------

step "configure and build x86_64 (tests and programs)"
cmake -S . -B "$build64" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DQUELLOR_GUI=ON -DQUELLOR_TESTS=ON >/dev/null
cmake --build "$build64" -j "$jobs"

step "configure and build i686 (the shipped program)"
cmake -S . -B "$build32" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DQUELLOR_GUI=ON -DQUELLOR_TESTS=OFF >/dev/null
cmake --build "$build32" -j "$jobs"

# ---- Wine -----------------------------------------------------------------------

# A Wine prefix of its own for a user, booted once. $1: prefix name, $2: user.
make_prefix() {
    local name=$1 user=$2
    local prefix=$scratch/prefix-$name
    mkdir -p "$prefix" "$scratch/home-$user"
    chown "$user" "$prefix" "$scratch/home-$user"
    if ! as_user "$user" env WINEPREFIX="$prefix" timeout 180 wineboot -i >"$scratch/wineboot-$name.log" 2>&1; then
        cat "$scratch/wineboot-$name.log" >&2
        fail "wineboot for $name"
    fi
    echo "$prefix"
}

# The file tests need a user Wine does not let past the read-only attribute.
test_user=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
    test_user=nobody
    id "$test_user" >/dev/null 2>&1 || fail "no user 'nobody' to run the file tests as"
fi

step "Wine prefix for the tests (user $test_user)"
test_prefix=$(make_prefix tests "$test_user")

# ---- the engine's test suite ----------------------------------------------------

step "engine tests under Wine"
bin=$scratch/bin
mkdir -p "$bin"
mapfile -t test_programs < <(find "$build64/tests" -name '*_tests.exe' -type f | sort)
[ ${#test_programs[@]} -gt 0 ] || fail "no test programs in $build64/tests"
cp "${test_programs[@]}" "$bin/"
chmod -R a+rX "$bin"
for program in "${test_programs[@]}"; do
    name=$(basename "$program")
    if ! as_user "$test_user" env WINEPREFIX="$test_prefix" timeout 300 \
        wine "$bin/$name" --gtest_brief=1 >"$scratch/$name.log" 2>&1; then
        tr -d '\r' <"$scratch/$name.log" >&2
        fail "$name under Wine"
    fi
    printf '%s: %s\n' "$name" "$(tr -d '\r' <"$scratch/$name.log" | grep -E '^\[  (PASSED|SKIPPED) ' | tr '\n' ' ')"
done

# ---- quellor-cli.exe against the Linux quellor-cli --------------------------------

step "quellor-cli.exe repairs a damaged clip as the Linux build does"
host=$build64/host-cli
cmake -S . -B "$host" -DQUELLOR_GUI=OFF -DQUELLOR_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$host" -j "$jobs" --target quellor-cli >/dev/null

clips=$scratch/clips
mkdir -p "$clips"
for generator in testsrc2:good testsrc:original; do
    timeout 120 ffmpeg -nostdin -v error -y -f lavfi -i "${generator%%:*}=size=320x240:rate=25" -t 2 \
        -c:v mjpeg "$clips/${generator##*:}.avi" || fail "ffmpeg could not make a clip"
done
# The damage: the target's first 600 bytes zeroed, its header wrecked.
damage() {
    cp "$clips/original.avi" "$clips/target.avi"
    dd if=/dev/zero of="$clips/target.avi" bs=600 count=1 conv=notrunc status=none
}
chmod -R a+rwX "$clips"

damage
timeout 60 "$host/app/quellor-cli" copy "$clips/good.avi" "$clips/target.avi" >"$scratch/linux.log" ||
    fail "the Linux quellor-cli did not repair the clip"
cp "$clips/target.avi" "$scratch/linux-repaired.avi"

damage
cp "$build64/app/quellor-cli.exe" "$bin/"
chmod a+r "$bin/quellor-cli.exe"
chmod a+rw "$clips/target.avi"
# The same path texts on both sides (Wine takes a Unix path as it is), so the lines
# must be equal byte for byte; Windows ends each printed line with CR LF.
as_user "$test_user" env WINEPREFIX="$test_prefix" timeout 60 \
    wine "$bin/quellor-cli.exe" copy "$clips/good.avi" "$clips/target.avi" >"$scratch/wine-crlf.log" ||
    { cat "$scratch/wine-crlf.log" >&2; fail "quellor-cli.exe did not repair the clip"; }
sed 's/\r$//' "$scratch/wine-crlf.log" >"$scratch/wine.log"

cmp "$scratch/linux.log" "$scratch/wine.log" ||
    { diff "$scratch/linux.log" "$scratch/wine.log" >&2 || true; fail "quellor-cli.exe printed other lines than quellor-cli"; }
[ "$(wc -l <"$scratch/wine.log")" -eq 17 ] || fail "the repair did not print 17 lines"
grep -qx '   Warning : Headers have different length.' "$scratch/wine.log" || fail "no warning line"
grep -qx '   Total header length to copy is : 4680' "$scratch/wine.log" || fail "no header length 4680"
[ "$(tail -n 1 "$scratch/wine.log")" = " O.K." ] || fail "the repair did not end with \" O.K.\""
cmp "$scratch/linux-repaired.avi" "$clips/target.avi" || fail "quellor-cli.exe wrote other bytes than quellor-cli"
cmp -n 4680 "$clips/good.avi" "$clips/target.avi" || fail "the header is not the good clip's"
cmp -i 4680 "$clips/original.avi" "$clips/target.avi" || fail "bytes past the header changed"
timeout 120 ffmpeg -nostdin -v error -f avi -i "$clips/target.avi" -f null - ||
    fail "ffmpeg cannot read the repaired clip"
echo "same 17 lines, same bytes; ffmpeg reads the repaired clip"

step "quellor-cli.exe refuses a device name instead of reading it"
# NUL opens the null device in any folder; reading or writing it must never be tried.
as_user "$test_user" env WINEPREFIX="$test_prefix" timeout 60 \
    wine "$bin/quellor-cli.exe" read NUL >"$scratch/device-crlf.log" && fail "reading NUL succeeded"
printf 'Reading "NUL"\n   Failed opening the file. code is 5\n' >"$scratch/device-expected.log"
sed 's/\r$//' "$scratch/device-crlf.log" | cmp - "$scratch/device-expected.log" ||
    { cat "$scratch/device-crlf.log" >&2; fail "NUL was not refused with code 5"; }
echo "NUL refused with code 5"

# ---- the window under Wine on the X display ------------------------------------

step "quellor.exe under Wine: the window, a typed Read, the About box, the file chooser, resizing, Alt+F4"
[ -n "${DISPLAY:-}" ] || fail "no X display (scripts/test.sh runs this under Xvfb)"
command -v xdotool >/dev/null || fail "xdotool is missing (scripts/packages-gui.txt)"
# The window runs as the caller, who owns the display.
gui_prefix=$(make_prefix gui "$(id -un)")
export WINEPREFIX=$gui_prefix
"$root/scripts/wine-fonts.sh" || fail "cannot set the font replacements"
cp "$build64/app/quellor.exe" "$build64/tests/windows/window_probe.exe" "$bin/"

# A leading block whose RIFF code holds a zero byte: the view must show a mark for it
# and the rest of the line, and the lines after it.
gui_files="$scratch/gui files"
mkdir -p "$gui_files"
typed="$gui_files/zero byte.avi"
printf 'R\000FF\204\003\000\000AVI LIST\174\001\000\000' >"$typed"
head -c 5000 /dev/zero >>"$typed"

probe() { timeout 30 wine "$bin/window_probe.exe" "$@" 2>/dev/null | tr -d '\r'; }
# Waits up to 20 s for the probe's report to hold a line (wait_for_match: a line
# matching an extended regular expression).
wait_for() {
    local mode=$1 line=$2
    shift 2
    for _ in $(seq 40); do
        if probe "$@" | grep -q "$mode" -- "$line"; then return 0; fi
        sleep 0.5
    done
    return 1
}
wait_for_line() { wait_for -xF "$@"; }
wait_for_match() { wait_for -E "$@"; }

# Started in the folder of the files, where the file chooser opens.
(cd "$gui_files" && exec timeout 180 wine "$bin/quellor.exe") >"$scratch/quellor.log" 2>&1 &
quellor_pid=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Quellor$' | head -n 1) ||
    fail "the window titled \"Quellor\" did not map"
[ -n "$window" ] || fail "the window titled \"Quellor\" did not map"
echo "window \"Quellor\" mapped (X window $window)"

probe Quellor >"$scratch/layout.txt"
# The designed layout at 96 dpi, controls in tab order. The outer size is the designed
# 585 x 341; the client height the system's frame leaves (314 under Wine) sets where the
# log view, anchored to the bottom, ends.
client_height=$(sed -n 's/^window "Quellor" outer 585x341 client 577x\([0-9]*\) style overlapped$/\1/p' \
    "$scratch/layout.txt")
[ -n "$client_height" ] ||
    { cat "$scratch/layout.txt" >&2; fail "the window is not 585 x 341 with a 577-pixel wide client area"; }
cat >"$scratch/layout-expected.txt" <<LAYOUT
control Button at 517,0 53x17 [tabstop,pushbutton] "About"
control Button at 12,28 85x25 [tabstop,ownerdraw] "Edit file ..."
control Edit at 108,32 398x19 [tabstop,autohscroll] ""
control Edit at 108,72 398x19 [tabstop,autohscroll] ""
control Button at 12,68 85x25 [tabstop,ownerdraw] "Copy from ..."
control Button at 517,28 53x25 [tabstop,ownerdraw] "Read"
control Button at 517,68 52x25 [tabstop,ownerdraw] "Read"
control Edit at 0,136 577x$((client_height - 136)) [tabstop,hscroll,vscroll,multiline,readonly,autohscroll]
control Button at 516,104 53x25 [tabstop,ownerdraw] "Copy"
LAYOUT
grep '^control' "$scratch/layout.txt" | diff "$scratch/layout-expected.txt" - >&2 ||
    fail "the controls are not where the form description puts them"
echo "window 585 x 341; nine native controls where designed, in tab order"

# Type the path into Edit1 and click the target row's Read (client coordinates). The
# field must hold the whole text before the click: keys pressed before the field has
# the focus would be lost, so a short text is cleared and typed again.
edit1_typed="control Edit at 108,32 398x19 [tabstop,autohscroll] \"$typed\""
typed_ok=no
for _ in 1 2 3; do
    xdotool mousemove --window "$window" 300 41 click 1
    sleep 0.5
    xdotool key End shift+Home Delete
    xdotool type --delay 15 "$typed"
    if wait_for_line "$edit1_typed" Quellor; then typed_ok=yes && break; fi
done
[ "$typed_ok" = yes ] || { probe Quellor >&2; fail "Edit1 does not hold the typed path"; }
xdotool mousemove --window "$window" 543 40 click 1
cat >"$scratch/read-expected.txt" <<READ
| Reading "$typed"
|    RIFF : [R^@FF]
|    Size : 900
|    TYPE : [AVI ]
|    LIST : [LIST]
|    Size : 380
|    Total header length to set is : 396
READ
wait_for_line '|    Total header length to set is : 396' Quellor ||
    { probe Quellor >&2; fail "the Read's lines did not appear in the log view"; }
probe Quellor | grep '^| ' | diff "$scratch/read-expected.txt" - >&2 ||
    fail "the log view does not show the Read's lines"
echo "typed path read: the log view shows its seven lines, the zero byte as ^@"

# The log view takes no typing.
xdotool mousemove --window "$window" 300 200 click 1
sleep 0.3
xdotool type --delay 15 "typed into the log"
xdotool key Return BackSpace
sleep 0.5
probe Quellor | grep '^| ' | diff "$scratch/read-expected.txt" - >&2 || fail "typing changed the log view"
echo "the log view took no typing"

# The About box: a message box owned by the window, two lines and one OK button.
xdotool mousemove --window "$window" 543 8 click 1
wait_for_line '| By Brannoch' Quellor '#32770' || { probe Quellor '#32770' >&2; fail "no About box"; }
probe Quellor '#32770' >"$scratch/about.txt"
{ [ "$(grep -c '^control Button' "$scratch/about.txt")" -eq 1 ] &&
    grep -q '^control Button .*"OK"$' "$scratch/about.txt"; } ||
    { cat "$scratch/about.txt" >&2; fail "the About box has not exactly one OK button"; }
{ [ "$(grep -c '^| ' "$scratch/about.txt")" -eq 2 ] && grep -q '^| [^ ]*@[^ ]*$' "$scratch/about.txt"; } ||
    { cat "$scratch/about.txt" >&2; fail "the About box does not show two lines, the second an e-mail address"; }
xdotool key Return
for _ in $(seq 20); do
    probe Quellor '#32770' >/dev/null || break
    sleep 0.5
done
probe Quellor '#32770' >/dev/null && fail "the About box did not close on Enter"
[ "$(probe Quellor | grep -c '^| ')" -eq 7 ] || fail "the About box added lines to the log"
echo "About box: two lines, one OK button, nothing logged"

# "Edit file ...": the system's file chooser with the AVI filter first and no
# read-only box; the chosen file's full path goes into Edit1, a cancel changes nothing.
chosen="$gui_files/clip two.avi"
head -c 5000 /dev/zero >"$chosen"
chosen_windows=$(timeout 60 wine winepath -w "$chosen" 2>/dev/null | tr -d '\r')
[ -n "$chosen_windows" ] || fail "winepath did not give a Windows path"
open_chooser() {
    xdotool mousemove --window "$window" 54 40 click 1
    wait_for_match '^control Static .*"Files of &type:"$' Open '#32770' ||
        { probe Open '#32770' >&2; fail "the file chooser did not open"; }
}
chooser_gone() {
    for _ in $(seq 20); do
        probe Open '#32770' >/dev/null || return 0
        sleep 0.5
    done
    return 1
}
open_chooser
probe Open '#32770' >"$scratch/chooser.txt"
grep -qE '^control ComboBox .*"AVI files \(\*\.avi\)"$' "$scratch/chooser.txt" ||
    { cat "$scratch/chooser.txt" >&2; fail "the chooser does not start on \"AVI files (*.avi)\""; }
grep -qE '^control Button .*\[hidden[],].*"Open as &read-only"$' "$scratch/chooser.txt" ||
    { cat "$scratch/chooser.txt" >&2; fail "the chooser shows a read-only box"; }
xdotool type --delay 15 "$(basename "$chosen")"
xdotool key Return
chooser_gone || fail "the chooser did not close on a chosen file"
edit1="control Edit at 108,32 398x19 [tabstop,autohscroll] \"$chosen_windows\""
wait_for_line "$edit1" Quellor || { probe Quellor >&2; fail "Edit1 does not hold the chosen file's full path"; }
open_chooser
xdotool key Escape
chooser_gone || fail "the chooser did not close on Escape"
probe Quellor | grep -qxF -- "$edit1" || fail "cancelling the chooser changed Edit1"
echo "file chooser: AVI filter first, no read-only box; Edit1 took the full path; cancel left it"

# Widening and heightening the window by 100 pixels: the path fields and the log view
# stretch, the About, Read and Copy buttons keep to the right edge, the chooser buttons
# stay; only the log view grows taller.
xdotool windowsize "$window" 677 $((client_height + 100))
cat >"$scratch/resized-expected.txt" <<LAYOUT
control Button at 617,0 53x17 [tabstop,pushbutton] "About"
control Button at 12,28 85x25 [tabstop,ownerdraw] "Edit file ..."
control Edit at 108,32 498x19 [tabstop,autohscroll] "$chosen_windows"
control Edit at 108,72 498x19 [tabstop,autohscroll] ""
control Button at 12,68 85x25 [tabstop,ownerdraw] "Copy from ..."
control Button at 617,28 53x25 [tabstop,ownerdraw] "Read"
control Button at 617,68 52x25 [tabstop,ownerdraw] "Read"
control Edit at 0,136 677x$((client_height + 100 - 136)) [tabstop,hscroll,vscroll,multiline,readonly,autohscroll]
control Button at 616,104 53x25 [tabstop,ownerdraw] "Copy"
LAYOUT
wait_for_line "control Button at 616,104 53x25 [tabstop,ownerdraw] \"Copy\"" Quellor ||
    { probe Quellor >&2; fail "the window did not take the new size"; }
probe Quellor | grep '^control' | diff "$scratch/resized-expected.txt" - >&2 ||
    fail "the anchors did not place the controls for the new size"
echo "resized by 100 x 100: fields and log view stretched, right-hand buttons kept to the edge"

# Alt+F4 closes the window; the process ends with status 0. With no window manager the
# window gets the keyboard back from the closed box only once it is active again, so
# the keys are pressed again until the process ends (at most 10 times).
for _ in $(seq 10); do
    xdotool windowfocus "$window" 2>/dev/null || true
    xdotool mousemove --window "$window" 300 200 click 1 2>/dev/null || true
    xdotool key alt+F4
    for _ in $(seq 10); do
        kill -0 "$quellor_pid" 2>/dev/null || break 2
        sleep 0.3
    done
done
status=0
wait "$quellor_pid" || status=$?
[ "$status" -eq 0 ] || { cat "$scratch/quellor.log" >&2; fail "quellor.exe ended with status $status after Alt+F4"; }
echo "Alt+F4 ended quellor.exe with status 0"
unset WINEPREFIX

# ---- the shipped i686 program, checked without running it ------------------------

step "i686 quellor.exe: a 32-bit GUI program with its icon and version record"
exe32=$build32/app/quellor.exe
headers=$(i686-w64-mingw32-objdump -p "$exe32")
grep -q 'file format pei-i386' <<<"$headers" || fail "quellor.exe is not a 32-bit PE file"
grep -qE '^Subsystem[[:space:]]+00000002[[:space:]]+\(Windows GUI\)' <<<"$headers" ||
    fail "quellor.exe is not a GUI-subsystem program"
cli_headers=$(i686-w64-mingw32-objdump -p "$build32/app/quellor-cli.exe")
grep -qE '^Subsystem[[:space:]]+00000003' <<<"$cli_headers" || fail "quellor-cli.exe is not a console program"
python3 "$root/tests/windows/check_pe_resources.py" "$exe32" || fail "quellor.exe's resources"
# Only DLLs every Windows has: the C++ runtime and threads are linked in.
dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' | sort -u | tr '\n' ' ')
for dll in $dlls; do
    case $dll in
        kernel32.dll | user32.dll | gdi32.dll | comdlg32.dll | msvcrt.dll) ;;
        *) fail "quellor.exe needs $dll, which Windows does not bring" ;;
    esac
done
echo "PE32 i386, Windows GUI; MAINICON 32x32 256 colours and version 1.0.0.0, language 1037; imports: $dlls"

step "all Windows checks passed"
