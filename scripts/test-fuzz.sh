#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UBSan on) and runs each
# briefly from a small seed corpus made here. A crash, a leak or a broken invariant
# fails the run and leaves the input in the build folder's fuzz-artifacts/.
# Environment: QUELLOR_FUZZ_SECONDS (per fuzzer, default 25), QUELLOR_FUZZ_BUILD.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${QUELLOR_FUZZ_SECONDS:-25}
build=${QUELLOR_FUZZ_BUILD:-build-fuzz}

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELLOR_FUZZ=ON \
  -DQUELLOR_SANITIZE=ON -DQUELLOR_TESTS=OFF -DQUELLOR_GUI=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz_leading_block fuzz_copy_command fuzz_avi_reader fuzz_undo_record \
  fuzz_fit_check fuzz_repair_planner fuzz_frame_check make_avi

seeds=$(mktemp -d)
trap 'rm -rf "$seeds"' EXIT
mkdir -p "$seeds/leading_block" "$seeds/copy_command" "$seeds/avi_reader" "$seeds/undo_record" "$seeds/fit_check" \
  "$seeds/repair_planner" "$seeds/frame_check" "$build/fuzz-artifacts"

# Leading blocks: a typical header (LIST 380, length 396), a wrapping listSize, plain text.
printf 'RIFF\x84\x03\x00\x00AVI LIST\x7c\x01\x00\x00' >"$seeds/leading_block/typical"
printf 'RIFF\xff\xff\xff\xffAVI LIST\xff\xff\xff\x7f' >"$seeds/leading_block/wraps"
printf 'R\x00FF\x00\x00\x00\x00AVI LIST\xf0\xff\xff\xff' >"$seeds/leading_block/zero-byte"
head -c 4096 "$root/README.md" >"$seeds/leading_block/text" 2>/dev/null || true

# Copy inputs: target length, source length (16-bit little-endian), flags, target
# listSize, source listSize (32-bit), then the fill pattern.
copy_seed() { printf "$2" >"$seeds/copy_command/$1"; printf 'RIFF\x00\x01\x00\x00AVI LIST' >>"$seeds/copy_command/$1"; }
copy_seed equal-380   '\x00\x14\x00\x14\x03\x7c\x01\x00\x00\x7c\x01\x00\x00'      # 5120 / 5120, 396
copy_seed longer-src  '\x00\x14\x00\x14\x03\x7c\x01\x00\x00\xe8\x03\x00\x00'      # warning, 1016
copy_seed long-4680   '\x28\x23\x40\x1f\x03\x38\x12\x00\x00\x38\x12\x00\x00'      # 9000 / 8000, 4680
copy_seed too-long    '\x00\x10\x00\x20\x03\x38\x12\x00\x00\x38\x12\x00\x00'      # target too short
copy_seed negative    '\x00\x14\x00\x14\x03\x7c\x01\x00\x00\xef\xff\xff\xff'      # -1
copy_seed short-src   '\x00\x14\xff\x0f\x03\x7c\x01\x00\x00\x7c\x01\x00\x00'      # 4095-byte source
copy_seed same-file   '\x00\x14\x00\x14\x07\x7c\x01\x00\x00\x7c\x01\x00\x00'

# Whole AVI files: the structure reader's damage table, made by the test builder; the
# repair planner starts from the same files.
"$build/tests/support/make_avi" table "$seeds/avi_reader"
cp "$seeds/avi_reader"/* "$seeds/repair_planner/"
# And ffmpeg's MPEG-4 and MP3 (a frame to a chunk, at 44.1 and 48 kHz) with no idx1 and a
# sector zeroed half-way into the data: what the sector held is told from the chunks around it.
for rate in 44100 48000; do
  clip="$seeds/repair_planner/mp3-$rate.avi"
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=96x64:rate=25 -f lavfi -i "sine=sample_rate=$rate" -t 2 \
    -c:v mpeg4 -c:a libmp3lame -b:a 32k "$clip"
  /usr/bin/python3 -c "
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
data = data[:data.rfind(b'idx1')]
at = len(data) // 2 // 512 * 512
data[at:at + 512] = bytes(512)
open(sys.argv[1], 'wb').write(data)
" "$clip"
done

# The fit check: the same files, short ffmpeg clips, and the first frame of each as it
# starts a chunk (JPEG, MPEG-4 video, H.264), which the fuzzer also reads as a frame.
cp "$seeds/avi_reader"/* "$seeds/fit_check/"
for codec in mjpeg mpeg4 libx264; do
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=96x64:rate=10 -f lavfi -i sine=sample_rate=8000 -t 0.5 \
    -c:v "$codec" -c:a pcm_s16le "$seeds/fit_check/$codec.avi"
done
for frame in mjpeg:mjpeg:mjpeg mpeg4:m4v:mpeg4 libx264:h264:h264; do
  IFS=: read -r clip format name <<<"$frame"
  ffmpeg -nostdin -v error -y -i "$seeds/fit_check/$clip.avi" -c:v copy -frames:v 1 -f "$format" \
    "$seeds/fit_check/$name-frame"
done

# The frames' check: the same clips and frames, and a clip of larger MJPEG frames with a
# zeroed sector inside one.
cp "$seeds/fit_check"/* "$seeds/frame_check/"
ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=10 -t 0.4 -c:v mjpeg -q:v 2 "$seeds/frame_check/sector.avi"
dd if=/dev/zero of="$seeds/frame_check/sector.avi" bs=4096 seek=2 count=1 conv=notrunc status=none

# Undo records: the fields up to the path (a file "x" of 16 bytes, prepared), then no
# range, or one of two bytes at 4 (its checksum left for the fuzzer to find).
undo_seed() {
  { printf 'QUNDO\r\n\x1a\x02\x00\x00\x00\x01\x00\x00\x00\x10\x00\x00\x00\x00\x00\x00\x00'
    head -c 72 /dev/zero
    printf '\x01\x00\x00\x00x'
    printf "$2"
    printf 'crc!'; } >"$seeds/undo_record/$1"
}
undo_seed no-ranges '\x00\x00\x00\x00'
undo_seed one-range '\x01\x00\x00\x00\x04\x00\x00\x00\x00\x00\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00abcdef'

status=0
for fuzzer in fuzz_leading_block fuzz_copy_command fuzz_avi_reader fuzz_undo_record fuzz_fit_check \
  fuzz_repair_planner fuzz_frame_check; do
  corpus="$seeds/${fuzzer#fuzz_}"
  echo "-- $fuzzer: ${seconds}s"
  # Whole AVI files are larger; the reader must never need much memory, whatever they hold.
  limits="-max_len=16384"
  case $fuzzer in fuzz_avi_reader | fuzz_fit_check | fuzz_repair_planner | fuzz_frame_check) limits="-max_len=65536 -rss_limit_mb=512" ;; esac
  # shellcheck disable=SC2086
  if ! "$build/tests/fuzz/$fuzzer" -max_total_time="$seconds" $limits -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$build/fuzz-artifacts/$fuzzer-" "$corpus" 2>"$build/fuzz-artifacts/$fuzzer.log"; then
    tail -n 40 "$build/fuzz-artifacts/$fuzzer.log" >&2
    status=1
  else
    grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units)' "$build/fuzz-artifacts/$fuzzer.log" || true
  fi
done
exit $status
