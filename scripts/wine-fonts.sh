#!/usr/bin/env bash
# Points the current Wine prefix (WINEPREFIX) at free fonts for the two families the
# main window names, which Windows brings and Wine does not. The window asks for the
# Hebrew character set, so the stand-ins must hold Hebrew too, or Wine falls back to
# any font that does: FreeSans for Arial, FreeMono for Courier New (fonts-freefont-ttf).
# QUELLOR_WINE_RUN, when set, runs Wine (as the prefix's user: cmake/toolchains/wine-run.sh).
set -euo pipefail
wine=(wine)
[ -z "${QUELLOR_WINE_RUN:-}" ] || wine=("$QUELLOR_WINE_RUN" wine)
for pair in "Arial:FreeSans" "Courier New:FreeMono"; do
    timeout 60 "${wine[@]}" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "${pair%%:*}" /d "${pair#*:}" /f \
        >/dev/null 2>&1
done
