#!/usr/bin/env bash
# quellor-cli inspect against the floor under it, warm cache, in one run with hyperfine:
#   - floor_reads pread: a bare C loop making the same chunk-header reads one at a time;
#   - floor_reads batched: the same reads through io_uring, FileSource::kInFlight (64)
#     in flight at a time, neighbours within 4 KiB sharing a read as the reader's do;
#   - ffprobe -count_packets, which reads the whole file.
# On an ffmpeg clip of 1.3 GB (OpenDML, two RIFFs: 5,000 raw video frames and 9,375
# audio chunks), the same remuxed by mencoder (where it is installed), and on make_avi's OpenDML file of 12,045 frames of 100 KiB (sparse).
# Prints the ratios the reader aims for (inspect at most 1/20 of ffprobe and 1.25x the
# batched floor; the latter also from the two run in turn, pair by pair, which holds
# while a shared machine's speed drifts) and the machine's load before and after.
# Usage: bench/avi_floor.sh [BUILD_DIR]   (needs quellor-cli, make_avi and bench/floor_reads)
set -euo pipefail
source "$(dirname "$0")/bench_common.sh" "${1:-}" hyperfine ffmpeg ffprobe /usr/bin/python3
floor=$build/bench/floor_reads
[ -x "$floor" ] || { echo "no $floor (cmake -DQUELLOR_BENCH=ON, --target floor_reads)" >&2; exit 2; }
runs=${QUELLOR_BENCH_RUNS:-30}

work=$(mktemp -d "${TMPDIR:-/tmp}/quellor-floor-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

compare() {
  local name=$1 file=$2
  echo "== $name: $(du -h --apparent-size "$file" | cut -f1) ($(du -h "$file" | cut -f1) on disk)"
  # A file just written is still being written back to the disk: timed meanwhile, the
  # first command measured would pay for it.
  sync "$file"
  "$cli" inspect "$file" | grep -aE '^    [0-9]|^  (index|verdict)' || true  # a file needing repair exits 1
  echo "floor: $("$floor" walk "$file" "$work/offsets")"
  echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
  hyperfine -N --warmup 3 --runs "$runs" -i --export-json "$work/times.json" \
    -n "quellor-cli inspect" "$cli inspect $file" \
    -n "floor: pread one at a time" "$floor pread $file $work/offsets 4096" \
    -n "floor: io_uring in batches" "$floor batched $file $work/offsets 4096 64" \
    -n "ffprobe -count_packets" "ffprobe -v error -count_packets -show_entries stream=nb_read_packets -f avi $file"
  echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
  /usr/bin/python3 - "$work/times.json" <<'PY'
import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
ours = runs["quellor-cli inspect"]
def ms(r): return f'{r["mean"] * 1e3:.1f} ms (median {r["median"] * 1e3:.1f}, {r["min"] * 1e3:.1f} to {r["max"] * 1e3:.1f})'
for name, r in runs.items():
    print(f"{name}: {ms(r)}")
probe, batched = runs["ffprobe -count_packets"], runs["floor: io_uring in batches"]
print(f'inspect / ffprobe: 1/{probe["median"] / ours["median"]:.1f} by medians (aim: 1/20 or less)')
print(f'inspect / batched floor: {ours["median"] / batched["median"]:.2f}x by medians (aim: 1.25x or less)')
PY
  # hyperfine times one command's runs after the other's, and a shared machine's speed
  # drifts between them: the two run in turn too, and each pair gives a ratio.
  /usr/bin/python3 - "$(( runs * 3 ))" "$cli inspect $file" "$floor batched $file $work/offsets 4096 64" <<'PY'
import shlex, statistics, subprocess, sys, time
runs, a, b = int(sys.argv[1]), shlex.split(sys.argv[2]), shlex.split(sys.argv[3])
def timed(argv):
    start = time.perf_counter()
    subprocess.run(argv, stdout=subprocess.DEVNULL)  # a file needing repair exits 1
    return time.perf_counter() - start
for _ in range(3):
    timed(a), timed(b)
ratios = sorted(timed(a) / timed(b) for _ in range(runs))
print(f"inspect / batched floor, run in turn: {statistics.median(ratios):.2f}x, the median of {runs} pairs "
      f"({ratios[0]:.2f} to {ratios[-1]:.2f}; each run's start included)")
PY
}

ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=480x356:rate=25 -f lavfi -i sine=sample_rate=48000 -t 200 \
  -c:v rawvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2 "$work/ffmpeg.avi"
compare "ffmpeg, raw 480x356 and PCM, 5,000 frames" "$work/ffmpeg.avi"
# The same frames as mencoder lays out an OpenDML recording (its own index and padding).
if command -v mencoder >/dev/null; then
  mencoder -really-quiet "$work/ffmpeg.avi" -ovc copy -oac copy -o "$work/mencoder.avi" >/dev/null 2>&1
  compare "mencoder, the same 5,000 frames and audio remuxed" "$work/mencoder.avi"
  rm "$work/mencoder.avi"
fi
rm "$work/ffmpeg.avi"

"$make_avi" opendml "$work/large.avi" 1200 100
compare "make_avi, 12,045 frames of 100 KiB and audio" "$work/large.avi"
