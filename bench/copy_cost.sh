#!/usr/bin/env bash
# The seed's job beside dd's: `quellor-cli copy --no-undo SOURCE TARGET` against
# `dd conv=notrunc,fdatasync` writing the same header bytes, in a RAM folder (/dev/shm,
# where a flush costs nothing: what is left is each program's own cost), with hyperfine;
# and the system calls of each (strace -c -f) beside `quellor-cli --version`'s, the
# start-up alone. Two targets: a 1 MiB file as bench/cli_vs_dd.sh makes it (a header
# of 4680 bytes over random bytes) and a 1.3 GB OpenDML recording from ffmpeg (raw
# 480x356 video and PCM, 200 s) given a 2 s clip's header of the same settings. The
# large file is removed at the end.
# Usage: bench/copy_cost.sh [BUILD_DIR]
set -euo pipefail
source "$(dirname "$0")/bench_common.sh" "${1:-}" hyperfine strace ffmpeg /usr/bin/python3
base=${QUELLOR_BENCH_DIR:-/dev/shm}
[ -d "$base" ] || base=${TMPDIR:-/tmp}
work=$(mktemp -d "$base/quellor-copy-cost.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_STATE_HOME=$work/state
runs=${QUELLOR_BENCH_RUNS:-200}

calls() {  # the system calls a command makes, its children's too
  strace -f -c -o "$work/calls.txt" "$@" >/dev/null 2>&1 || true
  awk '$NF == "total" { print $4 }' "$work/calls.txt"
}

compare() {  # NAME SOURCE TARGET LENGTH
  local name=$1 source=$2 target=$3 length=$4
  cp "$target" "$work/target-dd.avi"
  local copy="$cli copy --no-undo $source $target"
  local dd="dd if=$source of=$work/target-dd.avi bs=$length count=1 conv=notrunc,fdatasync status=none"
  $copy >/dev/null 2>&1 || true
  $dd
  cmp -n "$length" "$target" "$work/target-dd.avi" >/dev/null && echo "== $name: both write the same $length bytes"
  hyperfine -N --warmup 20 --runs "$runs" -i --export-json "$work/times.json" -n copy "$copy" -n dd "$dd" >/dev/null
  local ours theirs version
  ours=$(calls $copy)
  theirs=$(calls $dd)
  version=$(calls "$cli" --version)
  /usr/bin/python3 - "$work/times.json" "$ours" "$theirs" "$version" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
ours, theirs, version = map(int, sys.argv[2:5])
c, d = r["copy"]["median"], r["dd"]["median"]
print(f"copy --no-undo {c * 1e3:.2f} ms, dd {d * 1e3:.2f} ms (medians): {c / d:.2f}x")
print(f"system calls: copy {ours}, dd {theirs} (+{ours - theirs}), quellor-cli --version {version} (+{ours - version})")
PY
}

source "$(dirname "$0")/header_file.sh"
header_file "$work/source.avi" 4680
header_file "$work/target.avi" 4680
compare "a 1 MiB target" "$work/source.avi" "$work/target.avi" 4680

record() {  # SECONDS FILE
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=480x356:rate=25 -f lavfi -i sine=sample_rate=48000 -t "$1" \
    -c:v rawvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2 "$2"
}
record 2 "$work/clip.avi"
record 200 "$work/large.avi"
length=$("$cli" read "$work/clip.avi" | sed -n 's/.*header length to set is : //p')
compare "a 1.3 GB OpenDML recording, a 2 s clip's header" "$work/clip.avi" "$work/large.avi" "$length"
