#!/usr/bin/env bash
# Quellor Rescue on the 500-clip card (bench/make_card.sh), warm cache, on a virtual X
# display of its own:
#   - the card opened in the window: time until the list is complete, the first row's
#     arrival, the longest stretch the window's event loop was busy with one round of
#     events (the target: under 100 ms), and peak memory (bench/rescue_window_probe);
#   - start-up: quellor-rescue beside the main window, quellor, start to mapped and peak
#     memory (bench/startup.sh).
# The card is made once and kept in QUELLOR_CARD_DIR (default: a folder removed at the
# end). Nothing on it is changed.
# Usage: bench/rescue_window.sh [BUILD_DIR] [RUNS]   (default: build, 5 runs; the build
# needs -DQUELLOR_BENCH=ON for the probe)
set -euo pipefail
source "$(dirname "$0")/bench_common.sh" "${1:-}" ffmpeg xvfb-run
build=$(realpath "$build")
runs=${2:-5}
probe=$build/bench/rescue_window_probe
[ -x "$probe" ] || { echo "no $probe (cmake -DQUELLOR_BENCH=ON, then --target rescue_window_probe)" >&2; exit 2; }

if [ -z "${QUELLOR_BENCH_XVFB:-}" ]; then
  export QUELLOR_BENCH_XVFB=1
  exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp -noreset" "$0" "$build" "$runs"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/quellor-window-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
dir=${QUELLOR_CARD_DIR:-$work/card}
# QUELLOR_CARD_CLIPS=N: a card of N small clips instead (make_card.sh's third argument).
"$root/bench/make_card.sh" "$build" "$dir" ${QUELLOR_CARD_CLIPS:+"$QUELLOR_CARD_CLIPS"}
export XDG_STATE_HOME=$work/state XDG_CONFIG_HOME=$work/config
clips=$(find "$dir/card" -type f | wc -l)
echo "== the card: $clips clips, $(du -sh --apparent-size "$dir/card" | cut -f1) ($(du -sh "$dir/card" | cut -f1) on disk)"

"$probe" "$dir/card" >/dev/null  # warm: the clips' headers and indexes into the page cache
: >"$work/runs.txt"
for _ in $(seq 1 "$runs"); do "$probe" "$dir/card" | tee -a "$work/runs.txt"; done
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
field() { awk -v f="$1" '{for (i = 1; i < NF; i++) if ($i == f) print $(i + 1)}' "$work/runs.txt"; }
echo "list complete:      median $(field list_complete_ms | median) ms over $runs runs" \
  "(first row after $(field first_row_ms | median) ms)"
echo "longest block:      median $(field longest_block_ms | median) ms, largest $(field longest_block_ms | sort -n | tail -n 1) ms"
echo "peak RSS:           median $(field peak_rss_kib | median) KiB"

for program in quellor quellor-rescue; do
  echo "== start-up: $program"
  QUELLOR_BENCH_XVFB=1 "$root/bench/startup.sh" "$build" 30 "$program" | sed -n 's/^\(start to mapped\|peak RSS\)/  &/p'
done
