#!/usr/bin/env bash
# quellor-cli repair of a transplanted OpenDML file over 1 GiB (two RIFFs) against what
# a user would otherwise run, `ffmpeg -f avi -i F -c copy OUT.avi`, which rewrites the
# whole file; with hyperfine, warm cache, on the disk of the work folder. Two files:
#   - ffmpeg's own: 1280x720 raw video and PCM, 32 s, the header of a 2 s clip made the
#     same way copied over it (a header without an OpenDML index: the repair makes one);
#   - make_avi's: 100 KiB frames and audio, 12045 frames, payloads sparse, the header
#     of a 600 MiB clip copied over it (an OpenDML index pointing into that clip).
# Before each repair the transplanted header comes back (the first MiB, outside the
# timing; the check below shows the repair changes nothing past it) and the undo record
# goes (the state folders it lies in stay, as after a user's first change); the
# repair's changes are checked once against ffprobe's counts.
# Usage: bench/avi_repair.sh [BUILD_DIR]   (default: build; needs quellor-cli and make_avi)
set -euo pipefail
source "$(dirname "$0")/bench_common.sh" "${1:-}" hyperfine ffmpeg ffprobe /usr/bin/python3

work=$(mktemp -d "${TMPDIR:-/tmp}/quellor-repair-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Records go with the work folder, never into the caller's own state folder.
export XDG_STATE_HOME=$work/state
runs=${QUELLOR_BENCH_RUNS:-10}

frames() {
  ffprobe -v error -count_packets -show_entries stream=nb_frames,nb_read_packets -of csv=p=0 "$1" | tr '\n' ' '
}

# $1 names the case, $2 the pristine long file, $3 the donor; leaves $work/F.avi.
bench() {
  local name=$1 pristine=$2 donor=$3
  local file=$work/F.avi head=$work/transplanted.head
  echo "== $name: $(du -h --apparent-size "$pristine" | cut -f1) ($(du -h "$pristine" | cut -f1) on disk)"
  local truth
  truth=$(frames "$pristine")
  mv "$pristine" "$file"
  "$cli" copy "$donor" "$file" | tail -n 1
  rm -rf "$XDG_STATE_HOME"
  "$cli" inspect "$file" | grep -aE '^    [a-z_]+: ' || true
  head -c 1048576 "$file" >"$head"
  local size
  size=$(stat -c %s "$file")
  cp --sparse=always "$file" "$work/transplanted.avi"

  "$cli" repair "$file" | tail -n 1
  cmp -i 1048576 "$file" "$work/transplanted.avi" || { echo "the repair changed bytes past the first MiB" >&2; exit 1; }
  [ "$(stat -c %s "$file")" = "$size" ] || { echo "the repair changed the length" >&2; exit 1; }
  local repaired
  repaired=$(frames "$file")
  echo "ffprobe nb_frames and packets per stream: pristine $truth; repaired $repaired"
  [ "$repaired" = "$truth" ] || { echo "the repaired file reads otherwise than the pristine one" >&2; exit 1; }
  rm "$work/transplanted.avi"

  # The record goes, its folders stay (the check's repair above made them): made at a
  # user's first change, they are there for every later one.
  local restore="dd if=$head of=$file conv=notrunc status=none; rm -f $XDG_STATE_HOME/quellor/undo/*; sync"
  echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
  # Without a shell (-N): a repair takes a few milliseconds, less than hyperfine can
  # take a shell's start out of; the preparations run in one of their own.
  hyperfine -N --warmup 1 --runs "$runs" --export-json "$work/times.json" \
    --prepare "sh -c '$restore'" -n "quellor-cli repair" "$cli repair $file" \
    --prepare "sh -c '$restore'" -n "quellor-cli repair --no-undo" "$cli repair --no-undo $file" \
    --prepare "sh -c 'rm -f $work/out.avi; sync'" -n "ffmpeg -c copy" "ffmpeg -nostdin -v error -f avi -i $file -c copy $work/out.avi"
  echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
  /usr/bin/python3 - "$work/times.json" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
ours, bare, theirs = r["quellor-cli repair"], r["quellor-cli repair --no-undo"], r["ffmpeg -c copy"]
print(f"repair: median {ours * 1e3:.1f} ms, --no-undo: median {bare * 1e3:.1f} ms, ffmpeg -c copy: median {theirs * 1e3:.1f} ms")
print(f"repair / ffmpeg -c copy: 1/{theirs / ours:.0f} (--no-undo 1/{theirs / bare:.0f}) by medians (aim: 1/50 or less)")
PY
  rm -f "$file" "$work/out.avi" "$head"
}

ffmpeg_clip() {
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=25 -f lavfi -i sine=sample_rate=48000 \
    -t "$1" -c:v rawvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2 "$2"
}
ffmpeg_clip 32 "$work/long.avi"
ffmpeg_clip 2 "$work/donor.avi"
bench "ffmpeg, raw 720p and PCM, 800 frames" "$work/long.avi" "$work/donor.avi"

"$make_avi" opendml "$work/long.avi" 1200 100
"$make_avi" opendml "$work/donor.avi" 600 100
bench "make_avi, 100 KiB frames and audio" "$work/long.avi" "$work/donor.avi"
