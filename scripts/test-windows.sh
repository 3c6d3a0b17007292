#!/usr/bin/env bash
# Builds the Windows programs with MinGW-w64 and runs their checks under Wine:
#   - i686, the 32-bit program we ship (this kernel runs no 32-bit code, so it is only
#     checked as a file), and x86_64, the same sources with the test suite;
#   - `ctest` in the x86_64 build: the engine tests, the window's tests on native
#     controls, the window driven with xdotool, quellor-cli.exe against the Linux build,
#     and the PE headers and resources of both builds (tests/windows).
# This script only sets the scene: a Wine prefix, and a user other than root to run
# Wine as (Wine lets root write read-only files, which Windows refuses everybody).
# Needs an X display (scripts/test.sh provides one). Packages: scripts/packages-windows.txt.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

jobs=$(nproc)
build64=${QUELLOR_BUILD_WIN64:-$root/build-win64}
build32=${QUELLOR_BUILD_WIN32:-$root/build-win32}

step() { printf -- '-- %s\n' "$*"; }
fail() { printf 'test-windows: FAILED: %s\n' "$*" >&2; exit 1; }

[ -n "${DISPLAY:-}" ] || fail "no X display (scripts/test.sh runs this under Xvfb)"

# ---- builds -----------------------------------------------------------------------

step "configure and build i686 (the shipped program)"
cmake -S . -B "$build32" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DQUELLOR_GUI=ON -DQUELLOR_TESTS=OFF >/dev/null
cmake --build "$build32" -j "$jobs"

step "configure and build x86_64 (programs and tests)"
cmake -S . -B "$build64" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DQUELLOR_GUI=ON -DQUELLOR_TESTS=ON \
    -DQUELLOR_WIN32_PROGRAMS="$build32/app" >/dev/null
cmake --build "$build64" -j "$jobs"

# ---- the user and the Wine prefix ---------------------------------------------------

user=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
    user=nobody
    id "$user" >/dev/null 2>&1 || fail "no user 'nobody' to run Wine as"
fi

# Everything Wine needs lives in a scratch folder: the prefix, its user's home, the
# display's key. Nothing is read from or written to the caller's home.
scratch=$(mktemp -d /tmp/quellor-wine.XXXXXX)
chmod 755 "$scratch"
export WINEPREFIX=$scratch/prefix QUELLOR_WINE_HOME=$scratch/home
export WINEDEBUG=-all
# No Mono or Gecko download prompts: nothing here needs .NET or the HTML engine.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEARCH
[ "$user" = "$(id -un)" ] || export QUELLOR_WINE_USER=$user
as_wine_user() { "$root/cmake/toolchains/wine-run.sh" "$@"; }
cleanup() {
    local status=$?
    as_wine_user env WINEPREFIX="$WINEPREFIX" timeout 20 wineserver -k >/dev/null 2>&1 || true
    rm -rf "$scratch"
    exit "$status"
}
trap cleanup EXIT
mkdir -p "$WINEPREFIX" "$QUELLOR_WINE_HOME"
chown "$user" "$WINEPREFIX" "$QUELLOR_WINE_HOME"

# The window's tests open windows as that user: give it the display's key.
if [ -n "${XAUTHORITY:-}" ] && [ -r "$XAUTHORITY" ]; then
    xauth -f "$XAUTHORITY" extract "$scratch/xauthority" "$DISPLAY"
    chmod 644 "$scratch/xauthority"
    export XAUTHORITY=$scratch/xauthority
fi

step "Wine prefix for user $user"
if ! as_wine_user timeout 180 wineboot -i >"$scratch/wineboot.log" 2>&1; then
    cat "$scratch/wineboot.log" >&2
    fail "wineboot"
fi
QUELLOR_WINE_RUN="$root/cmake/toolchains/wine-run.sh" "$root/scripts/wine-fonts.sh" || fail "cannot set the font replacements"

# ---- the checks ---------------------------------------------------------------------

step "ctest in the x86_64 build (Wine as $user)"
ctest --test-dir "$build64" --output-on-failure -j "$jobs"
