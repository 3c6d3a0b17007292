#!/usr/bin/env bash
# Takes the README's picture of Quellor Rescue on Windows: quellor-rescue.exe (the x86_64
# build) under Wine on a virtual X display, on the same small card as the Linux picture
# (scripts/make-rescue-card.sh), after Fix on the clip without an index, with the zeroed
# clip selected; saved as docs/screenshot-rescue-windows.png (or the path given).
# usage: scripts/screenshot-rescue-windows.sh [OUTPUT.png]
# Needs scripts/packages-windows.txt, xvfb, xdotool and ffmpeg.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
output=$(realpath -m "${1:-$root/docs/screenshot-rescue-windows.png}")

if [ -z "${QUELLOR_SCREENSHOT_XVFB:-}" ]; then
    # A display of its own, so nothing else on the screen gets into the picture.
    export QUELLOR_SCREENSHOT_XVFB=1
    exec timeout 600 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$output"
fi
cd "$root"

build=${QUELLOR_BUILD_WIN64:-$root/build-win64}
if [ ! -x "$build/app/quellor-rescue.exe" ] || [ ! -x "$build/app/quellor-cli.exe" ]; then
    cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DQUELLOR_GUI=ON >/dev/null
    cmake --build "$build" -j "$(nproc)" --target quellor-rescue quellor-cli
fi

scratch=$(mktemp -d /tmp/quellor-rescue-shot.XXXXXX)
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEARCH
cleanup() {
    timeout 20 wineserver -k >/dev/null 2>&1 || true
    rm -rf "$scratch"
}
trap cleanup EXIT

timeout 180 wineboot -i >/dev/null 2>&1
scripts/wine-fonts.sh
# Wine draws the window's frame and caption itself: there is no window manager here.
timeout 60 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1

# The card on drive C:, as a camera's card would be.
card=$WINEPREFIX/drive_c/Card/DCIM
scripts/make-rescue-card.sh "wine $build/app/quellor-cli.exe" "$card"

timeout 300 wine "$build/app/quellor-rescue.exe" 'C:\Card\DCIM' >/dev/null 2>&1 &
rescue_pid=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Quellor Rescue$' | head -n 1)
[ -n "$window" ] || { echo "screenshot-rescue-windows: the window did not map" >&2; exit 1; }
sleep 3

# The window's frame is Wine's own here: its client area starts below the caption.
eval "$(xdotool getwindowgeometry --shell "$window")"
frame_x=4
frame_y=$((HEIGHT - 600 - 4))
click() { xdotool mousemove --window "$window" $((frame_x + $1)) $((frame_y + $2)) click 1; }
# The list's first row, then the row with the clip without an index (the fifth); its
# rows are the system's height: measured from the first two, with the keyboard.
# Each step is waited for: Wine may take its time on a busy machine.
click 100 100
sleep 1
for _ in 1 2 3 4; do xdotool key Down; sleep 0.3; done
sleep 1.5
click 45 438
sleep 6
click 100 100
sleep 1
for _ in 1 2; do xdotool key Down; sleep 0.3; done
xdotool mousemove 1000 750
sleep 4

mkdir -p "$(dirname "$output")"
ffmpeg -v error -y -f x11grab -video_size "${WIDTH}x${HEIGHT}" -i "$DISPLAY+$X,$Y" -frames:v 1 "$output"
xdotool key alt+F4 || true
wait "$rescue_pid" || true
echo "wrote $output"
