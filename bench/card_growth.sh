#!/usr/bin/env bash
# How triage's cost grows with the card: cards of small clips (bench/make_card.sh BUILD
# DIR CLIPS: 1 s and 1.2 s clips of four kinds, about 300 KB each, 8 % broken, copies
# of real files, not links) of each size in QUELLOR_CARD_SIZES (default 500 5000 10000),
# warm cache; `quellor-cli triage -r` of each beside `quellor-cli inspect` of the same
# files, medians of hyperfine's runs, their ratio, and a + b n + c n^2 fitted through
# triage's medians (an n^2 term near nothing: cost grows with the clips, not their square).
# The cards are made in QUELLOR_CARD_DIR/N (default: a folder removed at the end) and
# each is removed once measured unless QUELLOR_CARD_KEEP=1: the largest takes 3 GB.
# Usage: bench/card_growth.sh [BUILD_DIR]
set -euo pipefail
source "$(dirname "$0")/bench_common.sh" "${1:-}" hyperfine ffmpeg /usr/bin/python3
cli=$(realpath "$cli")
build=$(realpath "$build")
work=$(mktemp -d "${TMPDIR:-/tmp}/quellor-card-growth.XXXXXX")
trap 'rm -rf "$work"' EXIT
base=${QUELLOR_CARD_DIR:-$work}
runs=${QUELLOR_BENCH_RUNS:-5}
: >"$work/medians.txt"
for n in ${QUELLOR_CARD_SIZES:-500 5000 10000}; do
  dir=$base/$n
  "$root/bench/make_card.sh" "$build" "$dir" "$n" >/dev/null
  (
    cd "$dir"
    export XDG_STATE_HOME=$dir/state
    hyperfine -N --warmup 1 --runs "$runs" -i --export-json "$work/$n.json" \
      -n "triage -r, $n clips" "$cli triage -r card" \
      -n "inspect, the same $n clips" "bash -c '$cli inspect card/DCIM/*/*.AVI >/dev/null'" >/dev/null
  )
  /usr/bin/python3 - "$work/$n.json" "$n" >>"$work/medians.txt" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
print(sys.argv[2], r[0]["median"], r[1]["median"])
PY
  tail -n 1 "$work/medians.txt"
  [ "${QUELLOR_CARD_KEEP:-}" = 1 ] || rm -rf "$dir"
done
/usr/bin/python3 - "$work/medians.txt" <<'PY'
import sys
rows = [tuple(map(float, line.split())) for line in open(sys.argv[1]) if line.strip()]
print("| clips | triage -r | inspect of the same files | triage / inspect |")
print("|---|---|---|---|")
for n, t, i in rows:
    print(f"| {int(n):,} | {t * 1000:.0f} ms | {i * 1000:.0f} ms | {t / i:.2f} |")
# Least squares of a + b n + c n^2 through triage's medians (exact through three sizes).
if len(rows) >= 3:
    xs = [[1.0, n, n * n] for n, _, _ in rows]
    ys = [t for _, t, _ in rows]
    ata = [[sum(x[i] * x[j] for x in xs) for j in range(3)] for i in range(3)]
    aty = [sum(x[i] * y for x, y in zip(xs, ys)) for i in range(3)]
    m = [row[:] + [v] for row, v in zip(ata, aty)]
    for c in range(3):
        p = max(range(c, 3), key=lambda r: abs(m[r][c]))
        m[c], m[p] = m[p], m[c]
        for r in range(3):
            if r != c:
                f = m[r][c] / m[c][c]
                m[r] = [a - f * b for a, b in zip(m[r], m[c])]
    a, b, c = (m[i][3] / m[i][i] for i in range(3))
    print(f"triage fitted: {a * 1e3:.1f} ms + {b * 1e6:.1f} us * n + {c * 1e9:.3f} ns * n^2 "
          f"({(a + b * 1e4 + c * 1e8) * 1e3:.0f} ms at 10,000)")
PY
