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
    exec "$wine" "$@"
fi
exec setpriv --reuid="$user" --regid="$(id -gn "$user")" --clear-groups \
    env HOME="${QUELLOR_WINE_HOME:?QUELLOR_WINE_HOME names the home of QUELLOR_WINE_USER}" "$wine" "$@"
