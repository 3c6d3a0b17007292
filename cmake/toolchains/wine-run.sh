#!/usr/bin/env bash
# The x86_64 toolchain's test emulator: runs a Windows program under Wine.
# QUELLOR_WINE_USER (set by scripts/test-windows.sh when it runs as root) makes Wine run
# as that user, with QUELLOR_WINE_HOME as home: Wine lets root write read-only files,
# which Windows refuses everybody.
# Usage: wine-run.sh WINE PROGRAM [ARGUMENT...]
set -euo pipefail
wine=$1
shift
user=${QUELLOR_WINE_USER:-}
if [ -z "$user" ] || [ "$user" = "$(id -un)" ]; then
    command=("$wine" "$@")
else
    command=(setpriv --reuid="$user" --regid="$(id -gn "$user")" --clear-groups
             env HOME="${QUELLOR_WINE_HOME:?QUELLOR_WINE_HOME names the home of QUELLOR_WINE_USER}" "$wine" "$@")
fi

# Wine starts its session's own processes (wineserver, services.exe, explorer.exe for a
# desktop) from the first program that needs them, and they inherit that program's
# standard streams. On a pipe, whoever reads it (CTest, a $(...)) then waits for the
# whole session to end, long after the program itself: a test that had passed was timed
# out so. Where a stream is a pipe, the program writes to a file instead, copied to the
# pipe once the program has ended.
piped() { [ -p "/dev/fd/$1" ]; }
if ! piped 1 && ! piped 2; then
    exec "${command[@]}"
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/wine-run.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
same_pipe=no
if piped 1 && piped 2 && [ "$(stat -L -c %d:%i /dev/fd/1)" = "$(stat -L -c %d:%i /dev/fd/2)" ]; then
    same_pipe=yes
fi
exec 5<&0 6>&1 7>&2
if piped 1; then exec 6>"$scratch/out"; fi
if [ "$same_pipe" = yes ]; then
    exec 7>&6
elif piped 2; then
    exec 7>"$scratch/err"
fi
# In the background so that a TERM (timeout, CTest) reaches the program at once; a
# background command's input would be /dev/null without the explicit redirection.
"${command[@]}" <&5 >&6 2>&7 5<&- 6>&- 7>&- &
child=$!
trap 'kill -TERM "$child" 2>/dev/null || true' TERM INT HUP
status=0
wait "$child" || status=$?
while kill -0 "$child" 2>/dev/null; do
    status=0
    wait "$child" || status=$?
done
exec 5<&- 6>&- 7>&-
if piped 1; then cat "$scratch/out"; fi
if piped 2 && [ "$same_pipe" = no ]; then cat "$scratch/err" >&2; fi
exit "$status"
