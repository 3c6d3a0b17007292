#!/usr/bin/env bash
# Points the current Wine prefix (WINEPREFIX) at the Liberation fonts for the families
# the main window names, which Windows brings and Wine does not: the same metrics, so
# the window looks as designed. Needs fonts-liberation (scripts/packages-gui.txt).
set -euo pipefail
for pair in "Arial:Liberation Sans" "Courier New:Liberation Mono"; do
    timeout 60 wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "${pair%%:*}" /d "${pair#*:}" /f \
        >/dev/null 2>&1
done
