#!/usr/bin/env bash
# A camera card of 500 clips (bench/make_card.sh: 480 short ffmpeg clips of four kinds,
# 20 OpenDML clips of 1.2 GiB, 40 broken as recordings break), warm cache:
#   - quellor-cli triage -r of the card beside inspect of the same files, with hyperfine,
#     and the peak memory of each;
#   - rescue --all: its time and what it wrote, per clip it mended (strace counts the
#     bytes written to the clips and to their undo records);
#   - that every clip it mended is healthy, and that ffprobe's frame counts (claimed and
#     decoded) and gst-discoverer's duration agree with what triage found the data holds;
#   - undo --all, and every clip back byte for byte (sha256sum).
# The card is made once and kept in QUELLOR_CARD_DIR (default: a folder removed at the
# end), its undo records in its state/; rescue --all is undone before the script ends,
# so the card stays as made.
# Usage: bench/card.sh [BUILD_DIR]   (default: build; needs quellor-cli and make_avi)
set -euo pipefail
source "$(dirname "$0")/bench_common.sh" "${1:-}" hyperfine ffmpeg ffprobe gst-discoverer-1.0 strace \
  /usr/bin/time /usr/bin/python3 sha256sum

# The card's commands run from inside its folder, so that its paths read as a camera's.
cli=$(realpath "$cli")
build=$(realpath "$build")
work=$(mktemp -d "${TMPDIR:-/tmp}/quellor-card-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
dir=${QUELLOR_CARD_DIR:-$work/card}
"$root/bench/make_card.sh" "$build" "$dir"
# The undo records stay beside the card, so that a run stopped half way can be undone.
export XDG_STATE_HOME=$dir/state
cd "$dir"
clips=$(find card -type f | wc -l)
echo "== $clips clips, $(du -sh --apparent-size card | cut -f1) ($(du -sh card | cut -f1) on disk)," \
  "$(wc -l <broken.txt) broken: $(cut -d' ' -f1 broken.txt | sort | uniq -c | tr -s ' \n' ' ')"
sha256sum --quiet -c pristine.sha256 || { echo "the card is not as made: remove $dir" >&2; exit 1; }

"$cli" triage -r card >"$work/triage.txt" || true
tail -n 1 "$work/triage.txt"
"$cli" triage -r --json card >"$work/before.json" || true
hyperfine -N --warmup 2 --runs "${QUELLOR_BENCH_RUNS:-10}" -i \
  -n "triage -r, $clips clips" "$cli triage -r card" \
  -n "inspect, the same $clips clips" "bash -c '$cli inspect card/DCIM/*/*.AVI >/dev/null'"
/usr/bin/time -f "triage peak memory: %M KiB resident, %e s" "$cli" triage -r card >/dev/null || true
/usr/bin/time -f "inspect peak memory: %M KiB resident, %e s" "$cli" inspect card/DCIM/*/*.AVI >/dev/null || true

# rescue --all, traced for what it writes: pwrite64 and write calls by the file they go to.
start=$(date +%s.%N)
strace -qq -f -y -e trace=pwrite64,write,ftruncate -e signal=none -o "$work/writes.txt" \
  "$cli" rescue --all -r card >"$work/rescue.txt" || true
end=$(date +%s.%N)
tail -n 4 "$work/rescue.txt" | cut -c1-160
"$cli" triage -r --json card >"$work/after.json" || true
checked=0
/usr/bin/python3 - "$work/before.json" "$work/after.json" "$work/writes.txt" "$start" "$end" <<'EOF' || checked=$?
import json, re, subprocess, sys
before = json.load(open(sys.argv[1]))
after = {c["path"]: c for c in json.load(open(sys.argv[2]))["clips"]}
mendable = [c for c in before["clips"]
            if c["verdict"] == "needs_repair" or (c["verdict"] == "needs_donor" and c["donor"]["status"] == "chosen")]
left = [c["path"] for c in before["clips"] if c["verdict"] == "needs_donor" and c["donor"]["status"] != "chosen"]
mended = [c for c in mendable if after[c["path"]]["verdict"] == "healthy"]
print(f"mended {len(mended)} of the {len(mendable)} clips a repair or a donor fits; "
      f"{len(left)} left unchanged, no donor fits")
wrote = {"clips": 0, "records": 0, "output": 0}
for line in open(sys.argv[3]):
    m = re.match(r"\d+ +(pwrite64|write)\((\d+)<([^>]*)>,.*\) = (\d+)$", line)
    if not m:
        continue
    target = m.group(3)
    kind = "records" if "/quellor/undo/" in target else "clips" if "/card/" in target else "output"
    wrote[kind] += int(m.group(4))
seconds = float(sys.argv[5]) - float(sys.argv[4])
n = max(len(mended), 1)
print(f"rescue --all: {seconds:.2f} s traced, {seconds / n * 1000:.0f} ms per clip mended; written per clip mended: "
      f"{wrote['clips'] / n:.0f} bytes to the clip, {wrote['records'] / n:.0f} bytes of undo records")
bad = 0
undecoded = 0
checked = {False: 0, True: 0}
for c in mended:
    path = c["path"]
    # make_avi's frames are JPEG headers over holes: ffprobe counts their packets, and no
    # decoder (so neither -count_frames nor gst-discoverer) reads them.
    synthetic = c["size"] > 1 << 30
    count = "-count_packets" if synthetic else "-count_frames"
    entries = "stream=nb_frames,nb_read_packets,duration" if synthetic else "stream=nb_frames,nb_read_frames,duration"
    probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", count, "-show_entries", entries,
                            "-of", "csv=p=0", path], capture_output=True, text=True).stdout.strip().split(",")
    discovered = None
    if not synthetic:
        disc = subprocess.run(["gst-discoverer-1.0", path], capture_output=True, text=True).stdout
        m = re.search(r"Duration: (\d+):(\d+):([\d.]+)", disc)
        discovered = int(m.group(1)) * 3600 + int(m.group(2)) * 60 + float(m.group(3)) if m else -1
        # Without a decoder for a stream (H.264 needs gstreamer1.0-libav), gst-discoverer
        # gives the duration of the streams it can decode: it says nothing of the video's.
        if re.search(r"^ *\(gstreamer\|1\.0\|gst-discoverer-1\.0\|.*\|decoder-", disc, re.M):
            discovered = None
            undecoded += 1
    frames, seconds = str(c["data_frames"]), c["data_microseconds"] / 1e6
    ok = (probe[1] == frames and probe[2] == frames and abs(float(probe[0]) - seconds) <= 0.0401
          and (discovered is None or abs(discovered - seconds) <= 0.0401))
    if not ok:
        bad += 1
        print(f"  {path}: data {frames} frames {seconds:.3f} s; ffprobe {probe}; gst-discoverer {discovered}")
    checked[synthetic] += 1
print(f"ffprobe's frame counts and durations agree with the data on {len(mended) - bad} of {len(mended)} clips "
      f"mended (gst-discoverer's too on {checked[False] - undecoded} of the {checked[False]} from ffmpeg, the others "
      f"in a coding it has no decoder for; packets counted on the {checked[True]} OpenDML ones)")
sys.exit(1 if bad or len(mended) != len(mendable) else 0)
EOF

"$cli" undo --all -r card | tail -n 1 || true
sha256sum --quiet -c pristine.sha256 && echo "undo --all: every clip back byte for byte" || { echo "undo --all left clips changed" >&2; checked=1; }
# rescue --all untraced, each run undone before the next.
hyperfine -N --runs "${QUELLOR_BENCH_RESCUE_RUNS:-3}" -i --prepare "$cli undo --all -r card" \
  -n "rescue --all -r, $clips clips" "$cli rescue --all -r card"
"$cli" undo --all -r card >/dev/null
sha256sum --quiet -c pristine.sha256 && echo "undone again: the card is as made" || { echo "the card is not as made" >&2; checked=1; }
exit "$checked"
