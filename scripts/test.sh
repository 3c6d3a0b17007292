#!/usr/bin/env bash
# Builds Quellor and runs its whole test suite on a Debian machine, installing what is
# missing first. The window's tests need an X display: without one, the suite runs
# under a virtual one (Xvfb).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/install-deps.sh

if [ -z "${DISPLAY:-}" ] && [ -z "${QUELLOR_UNDER_XVFB:-}" ]; then
  export QUELLOR_UNDER_XVFB=1
  # -noreset: otherwise the server resets whenever its last client leaves and refuses
  # connections meanwhile, which parallel tests would meet.
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$0" "$@"
fi

jobs=$(nproc)

stage() { printf '\n== %s ==\n' "$*"; }

# The same suite built with AddressSanitizer and UndefinedBehaviorSanitizer.
stage "sanitizer build"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQUELLOR_TESTS=ON -DQUELLOR_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

for extra in scripts/test-fuzz.sh scripts/test-windows.sh scripts/test-packaging.sh; do
  stage "$extra"
  "$extra"
done

# Last, so that its summary closes the run.
stage "release build"
# The benchmarks are built (not run) so that they cannot rot unnoticed.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELLOR_TESTS=ON -DQUELLOR_BENCH=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
