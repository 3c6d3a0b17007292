#!/usr/bin/env bash
# Takes the README's picture of the Windows program: quellor.exe (the x86_64 build)
# under Wine on a virtual X display, after a Copy that repairs a damaged clip, saved
# as docs/screenshot-windows.png (or the path given).
# usage: scripts/screenshot-windows.sh [OUTPUT.png]
# Needs scripts/packages-windows.txt, xvfb, xdotool and ffmpeg.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
output=$(realpath -m "${1:-$root/docs/screenshot-windows.png}")

if [ -z "${QUELLOR_SCREENSHOT_XVFB:-}" ]; then
    # A display of its own, so nothing else on the screen gets into the picture.
    export QUELLOR_SCREENSHOT_XVFB=1
    exec timeout 600 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$output"
fi
cd "$root"

build=${QUELLOR_BUILD_WIN64:-$root/build-win64}
if [ ! -x "$build/app/quellor.exe" ]; then
    cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DQUELLOR_GUI=ON >/dev/null
    cmake --build "$build" -j "$(nproc)" --target quellor
fi

scratch=$(mktemp -d /tmp/quellor-shot.XXXXXX)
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

# Two clips on drive C:, one of them damaged at the start.
videos=$WINEPREFIX/drive_c/Videos
mkdir -p "$videos"
timeout 120 ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -t 2 -c:v mjpeg "$videos/good.avi"
timeout 120 ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -t 2 -c:v mjpeg "$videos/holiday.avi"
dd if=/dev/zero of="$videos/holiday.avi" bs=600 count=1 conv=notrunc status=none

timeout 120 wine "$build/app/quellor.exe" >/dev/null 2>&1 &
quellor_pid=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Quellor$' | head -n 1)
[ -n "$window" ] || { echo "screenshot-windows: the window did not map" >&2; exit 1; }
sleep 1

# The window's frame is Wine's own here: its client area starts below the caption.
eval "$(xdotool getwindowgeometry --shell "$window")"
type_into() {  # client x, y of the field; text
    xdotool mousemove --window "$window" "$1" "$2" click 1
    sleep 0.2
    xdotool type --delay 10 "$3"
}
frame_x=4
frame_y=$((HEIGHT - 313 - 4))
type_into $((frame_x + 300)) $((frame_y + 41)) 'C:\Videos\holiday.avi'
type_into $((frame_x + 300)) $((frame_y + 81)) 'C:\Videos\good.avi'
xdotool mousemove --window "$window" $((frame_x + 542)) $((frame_y + 116)) click 1
sleep 1.5
# The pointer out of the picture.
xdotool mousemove 1000 750
sleep 0.5

mkdir -p "$(dirname "$output")"
ffmpeg -v error -y -f x11grab -video_size "${WIDTH}x${HEIGHT}" -i "$DISPLAY+$X,$Y" -frames:v 1 "$output"
xdotool key alt+F4 || true
wait "$quellor_pid" || true
echo "wrote $output"
