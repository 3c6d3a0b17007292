#!/usr/bin/env bash
# Without an X display the program says so in one line on standard error and fails,
# instead of printing a toolkit's messages or pretending to have run.
# Usage: no_display_test.sh QUELLOR
set -euo pipefail
app=$1
err=$(mktemp)
trap 'rm -f "$err"' EXIT
for display in "" ":9999"; do
  status=0
  DISPLAY="$display" timeout 20 "$app" 2>"$err" >/dev/null || status=$?
  case "$status" in 0|124) echo "FAIL: DISPLAY='$display': exit status $status" >&2; exit 1 ;; esac
  lines=$(wc -l < "$err")
  if [ "$lines" -ne 1 ] || ! grep -q '^quellor: .*display' "$err"; then
    echo "FAIL: DISPLAY='$display': expected one line naming the display, got:" >&2
    cat "$err" >&2
    exit 1
  fi
  echo "DISPLAY='$display': status $status: $(cat "$err")"
done
