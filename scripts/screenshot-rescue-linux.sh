#!/usr/bin/env bash
# Writes docs/screenshot-rescue-linux.png: Quellor Rescue on a small card of ffmpeg clips
# (two healthy, one whose header was zeroed, one cut short, one whose writer stopped
# before its index, an MP4 named .avi), after Fix on the clip without an index, with
# the zeroed clip selected so that its map shows the damage. On a virtual X display of
# its own. Needs a built tree (default: build), xvfb, xdotool, imagemagick and ffmpeg.
# Usage: scripts/screenshot-rescue-linux.sh [BUILD-DIR] [OUTPUT.png]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out=${2:-$root/docs/screenshot-rescue-linux.png}
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac

if [ -z "${QUELLOR_SCREENSHOT_XVFB:-}" ]; then
  export QUELLOR_SCREENSHOT_XVFB=1
  exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp -noreset" "$0" "$build" "$out"
fi

app="$build/app/quellor-rescue"
cli="$build/app/quellor-cli"
[ -x "$app" ] || { echo "screenshot-rescue-linux: build the program first ($app is missing)" >&2; exit 1; }

# A fixed folder, so the paths in the picture are the same on every run.
work=/tmp/quellor-rescue-screenshot
rm -rf "$work"
mkdir -p "$work/card/DCIM"
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; fi
  rm -rf "$work"
}
trap cleanup EXIT
"$root/scripts/make-rescue-card.sh" "$cli" "$work/card/DCIM"

export XDG_STATE_HOME=$work/state XDG_CONFIG_HOME=$work/config
"$app" "$work/card/DCIM" &
pid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --classname '^quellor-rescue$' | head -n 1)
sleep 2
# Client points from the form: the list's rows from y=105, 22 apart; Fix at (8,426).
xdotool mousemove --window "$wid" 100 $((105 + 22 * 4)) click 1
sleep 0.5
xdotool mousemove --window "$wid" 45 438 click 1
sleep 2
xdotool mousemove --window "$wid" 100 $((105 + 22 * 2)) click 1
xdotool mousemove --window "$wid" 740 590
sleep 1.5
mkdir -p "$(dirname "$out")"
import -window "$wid" "$out"
echo "wrote $out"
