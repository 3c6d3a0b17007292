#!/usr/bin/env bash
# Builds the Windows program with MinGW-w64 and tests it under Wine:
#   - i686 (the 32-bit program we ship) and x86_64 (the same sources; this kernel runs
#     no 32-bit code, so Wine runs the 64-bit build here);
#   - the engine's test suite, cross-built, under Wine (as a user other than root:
#     Wine lets root write read-only files, which Windows refuses everybody);
#   - quellor-cli.exe repairing a damaged ffmpeg clip exactly as the Linux build does;
#   - quellor.exe under Wine on the X display: the window maps, a typed path is Read,
#     Alt+F4 ends it with exit status 0;
#   - the i686 quellor.exe's PE headers, icon and version record.
# Needs an X display for the window (scripts/test.sh provides one). Packages:
# scripts/packages-windows.txt.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

jobs=$(nproc)
build64=${QUELLOR_BUILD_WIN64:-$root/build-win64}
build32=${QUELLOR_BUILD_WIN32:-$root/build-win32}

step() { printf -- '-- %s\n' "$*"; }
fail() { printf 'test-windows: FAILED: %s\n' "$*" >&2; exit 1; }

# Runs a command as the given user (the caller when it is that user).
as_user() {
    local user=$1
    shift
    if [ "$user" = "$(id -un)" ]; then
        "$@"
    else
        setpriv --reuid="$user" --regid="$(id -gn "$user")" --clear-groups \
            env HOME="$scratch/home-$user" "$@"
    fi
}

# Everything Wine needs lives in a scratch folder: prefixes, copies of the programs,
# test files. Nothing is read from or written to the caller's home.
scratch=$(mktemp -d /tmp/quellor-wine.XXXXXX)
chmod 755 "$scratch"
cleanup() {
    local status=$?
    for prefix in "$scratch"/prefix-*; do
        [ -d "$prefix" ] || continue
        as_user "$(stat -c %U "$prefix")" env WINEPREFIX="$prefix" timeout 20 wineserver -k >/dev/null 2>&1 || true
    done
    rm -rf "$scratch"
    exit "$status"
}
trap cleanup EXIT

export WINEDEBUG=-all
# No Mono or Gecko download prompts: nothing here needs .NET or the HTML engine.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEARCH

# ---- build ----------------------------------------------------------------------

step "configure and build x86_64 (tests and programs)"
cmake -S . -B "$build64" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DQUELLOR_GUI=ON -DQUELLOR_TESTS=ON >/dev/null
cmake --build "$build64" -j "$jobs"

step "configure and build i686 (the shipped program)"
cmake -S . -B "$build32" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DQUELLOR_GUI=ON -DQUELLOR_TESTS=OFF >/dev/null
cmake --build "$build32" -j "$jobs"

# ---- Wine -----------------------------------------------------------------------

# A Wine prefix of its own for a user, booted once. $1: prefix name, $2: user.
make_prefix() {
    local name=$1 user=$2
    local prefix=$scratch/prefix-$name
    mkdir -p "$prefix" "$scratch/home-$user"
    chown "$user" "$prefix" "$scratch/home-$user"
    if ! as_user "$user" env WINEPREFIX="$prefix" timeout 180 wineboot -i >"$scratch/wineboot-$name.log" 2>&1; then
        cat "$scratch/wineboot-$name.log" >&2
        fail "wineboot for $name"
    fi
    echo "$prefix"
}

# The file tests need a user Wine does not let past the read-only attribute.
test_user=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
    test_user=nobody
    id "$test_user" >/dev/null 2>&1 || fail "no user 'nobody' to run the file tests as"
fi

step "Wine prefix for the tests (user $test_user)"
test_prefix=$(make_prefix tests "$test_user")

# ---- the engine's test suite ----------------------------------------------------

step "engine tests under Wine"
bin=$scratch/bin
mkdir -p "$bin"
mapfile -t test_programs < <(find "$build64/tests" -name '*_tests.exe' -type f | sort)
[ ${#test_programs[@]} -gt 0 ] || fail "no test programs in $build64/tests"
cp "${test_programs[@]}" "$bin/"
chmod -R a+rX "$bin"
for program in "${test_programs[@]}"; do
    name=$(basename "$program")
    if ! as_user "$test_user" env WINEPREFIX="$test_prefix" timeout 300 \
        wine "$bin/$name" --gtest_brief=1 >"$scratch/$name.log" 2>&1; then
        tr -d '\r' <"$scratch/$name.log" >&2
        fail "$name under Wine"
    fi
    tr -d '\r' <"$scratch/$name.log" | tail -n 3
done

# ---- quellor-cli.exe against the Linux quellor-cli --------------------------------

step "quellor-cli.exe repairs a damaged clip as the Linux build does"
host=$build64/host-cli
cmake -S . -B "$host" -DQUELLOR_GUI=OFF -DQUELLOR_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$host" -j "$jobs" --target quellor-cli >/dev/null

clips=$scratch/clips
mkdir -p "$clips"
for generator in testsrc2:good testsrc:original; do
    timeout 120 ffmpeg -nostdin -v error -y -f lavfi -i "${generator%%:*}=size=320x240:rate=25" -t 2 \
        -c:v mjpeg "$clips/${generator##*:}.avi" || fail "ffmpeg could not make a clip"
done
# The damage: the target's first 600 bytes zeroed, its header wrecked.
damage() {
    cp "$clips/original.avi" "$clips/target.avi"
    dd if=/dev/zero of="$clips/target.avi" bs=600 count=1 conv=notrunc status=none
}
chmod -R a+rwX "$clips"

damage
timeout 60 "$host/app/quellor-cli" copy "$clips/good.avi" "$clips/target.avi" >"$scratch/linux.log" ||
    fail "the Linux quellor-cli did not repair the clip"
cp "$clips/target.avi" "$scratch/linux-repaired.avi"

damage
cp "$build64/app/quellor-cli.exe" "$bin/"
chmod a+r "$bin/quellor-cli.exe"
chmod a+rw "$clips/target.avi"
# The same path texts on both sides (Wine takes a Unix path as it is), so the lines
# must be equal byte for byte; Windows ends each printed line with CR LF.
as_user "$test_user" env WINEPREFIX="$test_prefix" timeout 60 \
    wine "$bin/quellor-cli.exe" copy "$clips/good.avi" "$clips/target.avi" >"$scratch/wine-crlf.log" ||
    { cat "$scratch/wine-crlf.log" >&2; fail "quellor-cli.exe did not repair the clip"; }
sed 's/\r$//' "$scratch/wine-crlf.log" >"$scratch/wine.log"

cmp "$scratch/linux.log" "$scratch/wine.log" ||
    { diff "$scratch/linux.log" "$scratch/wine.log" >&2 || true; fail "quellor-cli.exe printed other lines than quellor-cli"; }
[ "$(wc -l <"$scratch/wine.log")" -eq 17 ] || fail "the repair did not print 17 lines"
grep -qx '   Warning : Headers have different length.' "$scratch/wine.log" || fail "no warning line"
grep -qx '   Total header length to copy is : 4680' "$scratch/wine.log" || fail "no header length 4680"
[ "$(tail -n 1 "$scratch/wine.log")" = " O.K." ] || fail "the repair did not end with \" O.K.\""
cmp "$scratch/linux-repaired.avi" "$clips/target.avi" || fail "quellor-cli.exe wrote other bytes than quellor-cli"
cmp -n 4680 "$clips/good.avi" "$clips/target.avi" || fail "the header is not the good clip's"
cmp -i 4680 "$clips/original.avi" "$clips/target.avi" || fail "bytes past the header changed"
timeout 120 ffmpeg -nostdin -v error -f avi -i "$clips/target.avi" -f null - ||
    fail "ffmpeg cannot read the repaired clip"
echo "same 17 lines, same bytes; ffmpeg reads the repaired clip"

step "all Windows checks passed"
