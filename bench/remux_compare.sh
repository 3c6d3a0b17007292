#!/usr/bin/env bash
# Quellor against the remuxes users reach for, on real broken recordings of every writer
# here (ffmpeg MJPEG and PCM, ffmpeg MPEG-4 and MP3, GStreamer's avimux, mencoder): the
# writer killed mid-recording, cut, its first 64 KiB zeroed, bad sectors, a garbage run,
# a frame's size with a bit flipped, idx1 overwritten, two copies joined, an old tail;
# and OpenDML past 1 GiB (ffmpeg's raw recording killed, mencoder's 17 clips joined with
# its header zeroed).
# Each broken file goes through quellor-cli repair (rescue with a donor of the same
# writer where the header is gone), ffmpeg -c copy, mencoder -ovc copy -oac copy (and
# -forceidx) and GStreamer's avidemux ! avimux; every result and the untouched file are
# read by ffprobe (video frames that hold bytes, the last one's time, the audio's end),
# gst-discoverer (duration), mediainfo (frames, durations), OpenCV (frames decoded) and
# VLC (its own demuxer: frames, last time, audio end). Prints the table, then every place
# where Quellor's result reads worse than another result in some reader.
# QUELLOR_BENCH_ONLY=TEXT keeps the cases whose label holds TEXT; QUELLOR_BENCH_JOBS (4)
# cases run side by side; QUELLOR_BENCH_OPENDML=0 leaves out the OpenDML cases, which run
# alone and hold some 8 GB of files each. About 4 minutes on the 15-core machine.
# Usage: bench/remux_compare.sh [BUILD_DIR]
set -euo pipefail
source "$(dirname "$0")/bench_common.sh" "${1:-}" ffmpeg ffprobe mencoder gst-launch-1.0 gst-discoverer-1.0 \
  mediainfo cvlc /usr/bin/python3
work=$(mktemp -d "${TMPDIR:-/tmp}/quellor-remux-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
# VLC runs as nobody, and writes into folders of its own inside.
chmod 755 "$work"
/usr/bin/python3 "$root/bench/remux_compare.py" "$(realpath "$cli")" "$work"
