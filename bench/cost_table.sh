#!/usr/bin/env bash
# Every benchmark of the table "Cost that grows with the work" (bench/README.md) in one
# run, then the table itself: each job's figure beside its anchor, their ratio, the goal
# and whether it held.
#   - bench/card_growth.sh: triage -r of cards of 500, 5,000 and 10,000 small clips
#     against inspect of the same files (goal: at most 1.3x at every size; 10,000 clips
#     under 1 s);
#   - bench/rescue_window.sh on the 10,000-clip card: the longest round of the window's
#     event loop (goal: under 50 ms) and the memory it takes for each clip over a window
#     just started (goal: at most 4 KB a clip);
#   - bench/copy_cost.sh: copy --no-undo beside dd on a 1 MiB target and on a 1.3 GB
#     OpenDML recording (goal: at most 1.5x dd; on the small target at most 40 system
#     calls more than dd);
#   - bench/avi_floor.sh: inspect against the floor under it on ffmpeg's, mencoder's and
#     make_avi's 1.3 GB OpenDML files (goal: at most 1.25x);
#   - bench/avi_repair.sh: repair of a 1.1 GB OpenDML recording given a 2 s clip's
#     header against ffmpeg -c copy (goal: at most 1/50).
# Each script's own output goes to standard error as it runs, and is kept in LOGS
# (QUELLOR_COST_LOGS, default a folder removed at the end); the table goes to standard
# output, with the machine's load before and after. It takes a while (the cards alone
# are about 5 GB of clips made with ffmpeg, removed at the end); run it on a quiet
# machine. QUELLOR_CARD_SIZES changes the cards' sizes (the window is measured on the
# largest), QUELLOR_COST_RUNS the runs of each timing (default: each script's own).
# Usage: bench/cost_table.sh [BUILD_DIR]   (a build with -DQUELLOR_BENCH=ON)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
work=$(mktemp -d "${TMPDIR:-/tmp}/quellor-cost-table.XXXXXX")
trap 'rm -rf "$work"' EXIT
logs=${QUELLOR_COST_LOGS:-$work/logs}
mkdir -p "$logs"
sizes=${QUELLOR_CARD_SIZES:-500 5000 10000}
largest=$(printf '%s\n' $sizes | sort -n | tail -n 1)
load() { cut -d' ' -f1-3 /proc/loadavg; }
before=$(load)

# NAME COMMAND...: runs one benchmark, its output shown and kept in LOGS/NAME.txt.
run() {
  local name=$1
  shift
  echo "== bench/$name.sh (load $(load))" >&2
  if ! "$@" 2>&1 | tee "$logs/$name.txt" >&2; then
    echo "bench/$name.sh failed; its figures are missing from the table" >&2
  fi
}

runs() { [ -z "${QUELLOR_COST_RUNS:-}" ] || echo "QUELLOR_BENCH_RUNS=$QUELLOR_COST_RUNS"; }

run card_growth env $(runs) QUELLOR_CARD_SIZES="$sizes" QUELLOR_CARD_DIR="$work/cards" QUELLOR_CARD_KEEP=1 \
  "$here/card_growth.sh" "$build"
# The cards are kept for the window; only the largest is opened there.
for n in $sizes; do [ "$n" = "$largest" ] || rm -rf "$work/cards/$n"; done
run rescue_window env QUELLOR_CARD_CLIPS="$largest" QUELLOR_CARD_DIR="$work/cards/$largest" \
  "$here/rescue_window.sh" "$build" "${QUELLOR_COST_RUNS:-3}"
rm -rf "$work/cards"
run copy_cost env $(runs) "$here/copy_cost.sh" "$build"
run avi_floor env $(runs) "$here/avi_floor.sh" "$build"
run avi_repair env $(runs) "$here/avi_repair.sh" "$build"

echo "load before: $before; after: $(load)"
/usr/bin/python3 - "$logs" "$largest" <<'PY'
import os, re, sys

logs, largest = sys.argv[1], int(sys.argv[2])


def text(name):
    path = os.path.join(logs, name + ".txt")
    return open(path, errors="replace").read() if os.path.exists(path) else ""


rows = []


def row(job, ours, anchor, ratio, goal, held):
    rows.append((job, ours, anchor, ratio, goal, "-" if held is None else "yes" if held else "no"))


def missing(job, goal, why):
    rows.append((job, "-", "-", "-", goal, "no (" + why + ")"))


def ms(seconds):
    return f"{seconds * 1e3:.1f} ms" if seconds < 0.1 else f"{seconds * 1e3:.0f} ms"


# card_growth: "| 5,000 | 410 ms | 368 ms | 1.11 |"
cards = re.findall(r"^\| ([\d,]+) \| (\d+) ms \| (\d+) ms \| ([\d.]+) \|$", text("card_growth"), re.M)
for n, t, i, r in cards:
    row(f"`triage -r`, {n} small clips", f"{t} ms", f"`inspect` of the same files {i} ms", f"{r}x",
        "at most 1.3x", float(r) <= 1.3)
if not cards:
    missing("`triage -r` of the cards", "at most 1.3x", "no figures")
at_largest = [int(t) for n, t, _, _ in cards if int(n.replace(",", "")) == largest]
if at_largest:
    row(f"`triage -r`, {largest:,} clips, whole", f"{at_largest[0]} ms", "1 s", f"{at_largest[0] / 1000:.2f}",
        "under 1 s", at_largest[0] < 1000)

# rescue_window: the list's lines, then the start-up of each window.
window = text("rescue_window")
block = re.search(r"^longest block:\s+median ([\d.]+) ms, largest ([\d.]+) ms", window, re.M)
if block:
    longest = float(block.group(2))
    row(f"Quellor Rescue opening {largest:,} clips: its longest round of events", f"{longest:.1f} ms (median "
        f"{float(block.group(1)):.1f})", "50 ms", f"{longest / 50:.2f}", "under 50 ms", longest < 50)
else:
    missing("Quellor Rescue: its longest round of events", "under 50 ms", "no figures")
peak = re.search(r"^peak RSS:\s+median (\d+) KiB", window, re.M)
started = re.search(r"== start-up: quellor-rescue\n(?:.*\n)*?\s+peak RSS:\s+median (\d+) KiB", window)
clips = re.search(r"== the card: (\d+) clips", window)
if peak and started and clips:
    per = (int(peak.group(1)) - int(started.group(1))) * 1024 / int(clips.group(1))
    row(f"Quellor Rescue: memory for each clip", f"{per / 1000:.2f} KB ({int(peak.group(1)) / 1024:.1f} MiB in all)",
        f"a window just started {int(started.group(1)) / 1024:.1f} MiB", f"{per / 4000:.2f}", "at most 4 KB a clip",
        per <= 4000)
else:
    missing("Quellor Rescue: memory for each clip", "at most 4 KB a clip", "no figures")

# copy_cost: for each target, "copy --no-undo X ms, dd Y ms (medians): Zx" and its calls.
copies = re.findall(r"^== (.*?):.*\n(?:.*\n)*?copy --no-undo ([\d.]+) ms, dd ([\d.]+) ms \(medians\): ([\d.]+)x\n"
                    r"system calls: copy (\d+), dd (\d+) \(\+?(-?\d+)\)", text("copy_cost"), re.M)
for name, c, d, r, ours, theirs, more in copies:
    row(f"`copy --no-undo` onto {name}", f"{c} ms, {ours} calls", f"dd {d} ms, {theirs} calls", f"{r}x",
        "at most 1.5x" + ("; at most 40 calls more" if "1 MiB" in name else ""),
        float(r) <= 1.5 and ("1 MiB" not in name or int(more) <= 40))
if not copies:
    missing("`copy --no-undo`", "at most 1.5x dd", "no figures")

# avi_floor: per file, the two medians and their ratio.
# The goal is held by the ratio of the two run in turn, pair by pair; hyperfine's ratio
# of medians (one command's runs after the other's) is shown beside it.
floors = re.findall(r"^== (.*?):.*\n(?:.*\n)*?quellor-cli inspect: [\d.]+ ms \(median ([\d.]+)[^\n]*\n(?:.*\n)*?"
                    r"floor: io_uring in batches: [\d.]+ ms \(median ([\d.]+)[^\n]*\n(?:.*\n)*?"
                    r"inspect / batched floor: ([\d.]+)x.*\n(?:.*\n)*?"
                    r"inspect / batched floor, run in turn: ([\d.]+)x", text("avi_floor"), re.M)
for name, ours, floor, r, paired in floors:
    row(f"`inspect` of {name.split(',')[0]}'s 1.3 GB OpenDML file", f"{ours} ms",
        f"every chunk header read once through io_uring: {floor} ms", f"{paired}x in turn ({r}x by medians)",
        "at most 1.25x", float(paired) <= 1.25)
if not floors:
    missing("`inspect` of the 1.3 GB OpenDML files", "at most 1.25x the floor", "no figures")

# avi_repair: the first case is the one of the goal (ffmpeg's recording, a 2 s clip's header).
repairs = re.findall(r"^== (.*?):.*\n(?:.*\n)*?repair: median ([\d.]+) ms, --no-undo: median ([\d.]+) ms, "
                     r"ffmpeg -c copy: median ([\d.]+) ms", text("avi_repair"), re.M)
for k, (name, ours, bare, theirs) in enumerate(repairs):
    ratio = float(theirs) / float(ours)
    row(f"`repair` of {name.split(':')[0]}" + ("" if k == 0 else " (not in the goal)"),
        f"{ours} ms (`--no-undo` {bare} ms)", f"`ffmpeg -c copy` {theirs} ms", f"1/{ratio:.0f}",
        "at most 1/50" if k == 0 else "-", ratio >= 50 if k == 0 else None)
if not repairs:
    missing("`repair` of a 1.1 GB OpenDML recording", "at most 1/50", "no figures")

print("| job | Quellor | anchor | ratio | goal | held |")
print("|---|---|---|---|---|---|")
for r in rows:
    print("| " + " | ".join(r) + " |")
PY
