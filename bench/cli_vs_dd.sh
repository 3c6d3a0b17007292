#!/usr/bin/env bash
# Times `quellor-cli copy` as a whole process against `dd conv=notrunc` copying the
# same header bytes (and against dd flushing them too, as the Copy does), on a pair of
# files, with hyperfine; the copy with its undo record (kept in the same folder: its
# three flushes) and with --no-undo (the file's flush alone).
# Usage: bench/cli_vs_dd.sh [QUELLOR_CLI] [HEADER_LENGTH]   (defaults: build/app/quellor-cli, 4680)
# The files go to a tmpfs folder, where a flush costs nothing; QUELLOR_BENCH_DIR=FOLDER
# puts them on a disk instead, where it does.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$root/build/app/quellor-cli}
length=${2:-4680}
[ -x "$cli" ] || { echo "no quellor-cli at $cli (build first: cmake -S . -B build && cmake --build build)" >&2; exit 2; }
command -v hyperfine >/dev/null || { echo "hyperfine is missing (scripts/install-deps.sh)" >&2; exit 2; }

base=${QUELLOR_BENCH_DIR:-/dev/shm}
[ -d "$base" ] || base=${TMPDIR:-/tmp}
work=$(mktemp -d "$base/quellor-cli-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/header_file.sh"
header_file "$work/source.avi" "$length"
header_file "$work/target-cli.avi" "$length"
cp "$work/target-cli.avi" "$work/target-dd.avi"
# Records go with the work folder, never into the caller's own state folder.
export XDG_STATE_HOME=$work/state

"$cli" copy "$work/source.avi" "$work/target-cli.avi" | tail -n 1
dd if="$work/source.avi" of="$work/target-dd.avi" bs="$length" count=1 conv=notrunc status=none
cmp "$work/target-cli.avi" "$work/target-dd.avi" && echo "both give the same bytes"

hyperfine -N --warmup 50 --runs "${QUELLOR_BENCH_RUNS:-1000}" \
  -n "quellor-cli copy" "env XDG_STATE_HOME=$work/state $cli copy $work/source.avi $work/target-cli.avi" \
  -n "quellor-cli copy --no-undo" "env XDG_STATE_HOME=$work/state $cli copy --no-undo $work/source.avi $work/target-cli.avi" \
  -n "dd conv=notrunc" "dd if=$work/source.avi of=$work/target-dd.avi bs=$length count=1 conv=notrunc status=none" \
  -n "dd conv=notrunc,fdatasync" \
  "dd if=$work/source.avi of=$work/target-dd.avi bs=$length count=1 conv=notrunc,fdatasync status=none"
