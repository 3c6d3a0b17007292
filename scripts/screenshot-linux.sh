#!/usr/bin/env bash
# Writes docs/screenshot-linux.png: the window after a Copy between two small generated
# files, on a virtual X display of its own. Needs a built tree (default: build) and
# xvfb, xdotool and imagemagick (scripts/packages-test.txt).
# Usage: scripts/screenshot-linux.sh [BUILD-DIR] [OUTPUT.png]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out=${2:-$root/docs/screenshot-linux.png}
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac

if [ -z "${QUELLOR_SCREENSHOT_XVFB:-}" ]; then
  export QUELLOR_SCREENSHOT_XVFB=1
  # -noreset: the server would otherwise reset, refusing connections for a moment,
  # each time its last client leaves.
  exec xvfb-run -a -s "-screen 0 1024x600x24 -nolisten tcp -noreset" "$0" "$build" "$out"
fi

app="$build/app/quellor"
[ -x "$app" ] || { echo "screenshot-linux: build the program first ($app is missing)" >&2; exit 1; }

# A fixed folder, so the paths in the picture are the same on every run.
work=/tmp/quellor-screenshot
rm -rf "$work"
mkdir -p "$work"
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Two small AVI leading blocks whose header lengths differ (316 and 516), so the Copy
# shows its warning as well as its summaries.
avi() {  # avi FILE LIST-SIZE-AS-OCTAL-ESCAPES
  { printf "RIFF\\370\\037\\000\\000AVI LIST$2\\000\\000hdrl"; head -c 8168 /dev/zero; } > "$1"
}
mkdir -p "$work/videos"
avi "$work/videos/holiday-damaged.avi" '\054\001'
avi "$work/videos/holiday-camera.avi" '\004\002'

cd "$work"
"$app" &
pid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --classname '^quellor$' | head -n 1)
# Client-area points inside Edit1, Edit2 and the Copy button.
xdotool mousemove --window "$wid" 300 41 click 1
xdotool type --delay 1 "$work/videos/holiday-damaged.avi"
xdotool mousemove --window "$wid" 300 81 click 1
xdotool type --delay 1 "$work/videos/holiday-camera.avi"
xdotool mousemove --window "$wid" 542 116 click 1
xdotool mousemove --window "$wid" 560 300
sleep 1
mkdir -p "$(dirname "$out")"
import -window "$wid" "$out"
echo "wrote $out"
