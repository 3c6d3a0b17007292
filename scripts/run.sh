#!/usr/bin/env bash
# Builds Quellor's three programs and their manual pages on a Debian machine (installing
# what is missing of the build and gui package lists) and starts the window. The test
# suite, and what it needs, is scripts/test.sh's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh build gui
# QUELLOR_TESTS=OFF here, and scripts/test.sh turns it on again in the same folder.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELLOR_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target quellor_programs
exec build/app/quellor "$@"
