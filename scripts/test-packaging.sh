#!/usr/bin/env bash
# Builds what Quellor ships and checks it as its platforms will:
#   - the Debian package (built with Debian's hardening flags): lintian reports no error
#     and no warning; its files are exactly the expected ones; both desktop entries, the
#     AppStream metainfo, the icons and the three manual pages are valid and render; the bash
#     completion offers the commands, options and .avi files; every place that names the
#     release agrees;
#   - the Windows installer and portable .zip: the 32-bit installer we ship and, from the
#     same script, the 64-bit one that Wine runs here (this kernel runs no 32-bit code):
#     both carry the manual pages and the formats as text (doc\); installed silently, the
#     three programs, their documentation, the uninstaller and the three Start-menu
#     shortcuts where they belong, the installed quellor-cli.exe runs, a silent uninstall
#     leaves nothing behind.
# Packages: scripts/packages-packaging.txt (and the build and windows lists).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

jobs=$(nproc)
build_deb=${QUELLOR_BUILD_DEB:-$root/build-deb}
build32=${QUELLOR_BUILD_WIN32:-$root/build-win32}
build64=${QUELLOR_BUILD_WIN64:-$root/build-win64}
version=$(sed -n 's/^project(Quellor VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)

step() { printf -- '-- %s\n' "$*"; }
fail() { printf 'test-packaging: FAILED: %s\n' "$*" >&2; exit 1; }

scratch=$(mktemp -d /tmp/quellor-packaging.XXXXXX)
cleanup() {
    local status=$?
    [ -d "$scratch/prefix" ] && WINEPREFIX=$scratch/prefix timeout 20 wineserver -k >/dev/null 2>&1
    rm -rf "$scratch"
    exit "$status"
}
trap cleanup EXIT

# ---- the Debian package ---------------------------------------------------------

step "build the Debian package"
(
    # The flags Debian builds its own packages with, so that lintian judges what we ship.
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    eval "$(dpkg-buildflags --export=sh)"
    # Given on every configure, since CMake reads them from the environment only once;
    # CPPFLAGS (where _FORTIFY_SOURCE is) it does not read at all.
    cmake -S . -B "$build_deb" -DCMAKE_BUILD_TYPE=Release -DQUELLOR_TESTS=OFF \
        -DCMAKE_C_FLAGS="$CFLAGS $CPPFLAGS" -DCMAKE_CXX_FLAGS="$CXXFLAGS $CPPFLAGS" \
        -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" >/dev/null
    cmake --build "$build_deb" -j "$jobs"
    rm -f "$build_deb"/*.deb
    cd "$build_deb" && cpack -G DEB >/dev/null
)
debs=("$build_deb"/*.deb)
[ ${#debs[@]} -eq 1 ] || fail "cpack made ${#debs[@]} packages"
deb=${debs[0]}
debian_version=$(dpkg-parsechangelog -l packaging/debian/changelog -SVersion)
[ "$(basename "$deb")" = "quellor_${debian_version}_amd64.deb" ] || fail "the package is named $(basename "$deb")"
echo "$(basename "$deb")"

step "lintian: no error, no warning"
lintian_status=0
lintian --fail-on error,warning "$deb" >"$scratch/lintian.txt" 2>&1 || lintian_status=$?
grep -v '^running with root privileges' "$scratch/lintian.txt" || true
[ "$lintian_status" -eq 0 ] || fail "lintian reports an error or a warning (status $lintian_status)"
echo "lintian: no error, no warning"

step "the package's files"
tree=$scratch/deb
dpkg-deb -x "$deb" "$tree"
cat >"$scratch/files-expected.txt" <<'FILES'
/usr/bin/quellor
/usr/bin/quellor-cli
/usr/bin/quellor-rescue
/usr/share/applications/quellor-rescue.desktop
/usr/share/applications/quellor.desktop
/usr/share/bash-completion/completions/quellor-cli
/usr/share/doc/quellor/changelog.Debian.gz
/usr/share/doc/quellor/codes.md
/usr/share/doc/quellor/copyright
/usr/share/doc/quellor/json.md
/usr/share/doc/quellor/undo-record.md
/usr/share/icons/hicolor/128x128/apps/quellor-rescue.png
/usr/share/icons/hicolor/128x128/apps/quellor.png
/usr/share/icons/hicolor/256x256/apps/quellor-rescue.png
/usr/share/icons/hicolor/256x256/apps/quellor.png
/usr/share/icons/hicolor/32x32/apps/quellor-rescue.png
/usr/share/icons/hicolor/32x32/apps/quellor.png
/usr/share/icons/hicolor/48x48/apps/quellor-rescue.png
/usr/share/icons/hicolor/48x48/apps/quellor.png
/usr/share/icons/hicolor/64x64/apps/quellor-rescue.png
/usr/share/icons/hicolor/64x64/apps/quellor.png
/usr/share/icons/hicolor/scalable/apps/quellor-rescue.svg
/usr/share/icons/hicolor/scalable/apps/quellor.svg
/usr/share/lintian/overrides/quellor
/usr/share/man/man1/quellor-cli.1.gz
/usr/share/man/man1/quellor-rescue.1.gz
/usr/share/man/man1/quellor.1.gz
/usr/share/metainfo/example.quellor.Quellor.metainfo.xml
/usr/share/quellor/schema/find-donor.schema.json
/usr/share/quellor/schema/inspect.schema.json
/usr/share/quellor/schema/triage.schema.json
FILES
(cd "$tree" && find . -type f | sed 's/^\.//' | LC_ALL=C sort) | diff "$scratch/files-expected.txt" - >&2 ||
    fail "the package does not hold exactly the expected files"
for icon in quellor quellor-rescue; do
    for size in 32 48 64 128 256; do
        file -b "$tree/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png" | grep -q "^PNG image data, $size x $size," ||
            fail "the ${size}x${size} $icon icon is not a $size-pixel PNG"
    done
    cmp "ui/icon/$icon.png" "$tree/usr/share/icons/hicolor/32x32/apps/$icon.png" ||
        fail "the 32x32 $icon icon is not ui/icon/$icon.png"
done
echo "$(wc -l <"$scratch/files-expected.txt") files as expected; both programs' icons 32 to 256 pixels and scalable"

step "desktop entry and AppStream metainfo"
for entry in quellor quellor-rescue; do
    desktop_report=$(desktop-file-validate "$tree/usr/share/applications/$entry.desktop" 2>&1) || true
    [ -z "$desktop_report" ] || { echo "$desktop_report" >&2; fail "desktop-file-validate is not silent about $entry.desktop"; }
done
# Each desktop entry is one of the metainfo's launchables, and starts its own program.
for entry in quellor quellor-rescue; do
    grep -q "<launchable type=\"desktop-id\">$entry.desktop</launchable>" \
        "$tree/usr/share/metainfo/example.quellor.Quellor.metainfo.xml" || fail "the metainfo does not launch $entry.desktop"
    grep -qE "^Exec=$entry( |$)" "$tree/usr/share/applications/$entry.desktop" || fail "$entry.desktop does not start $entry"
done
appstreamcli validate --no-net "$tree/usr/share/metainfo/example.quellor.Quellor.metainfo.xml" ||
    fail "appstreamcli validate"
# The whole tree: the metainfo's launchable must be a desktop entry the package holds.
appstreamcli validate-tree --no-net "$tree" >/dev/null || fail "appstreamcli validate-tree"
echo "desktop-file-validate silent on both entries; appstreamcli validate and validate-tree pass"

step "manual pages render"
for page in quellor quellor-cli quellor-rescue; do
    file=$tree/usr/share/man/man1/$page.1.gz
    MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$file" >"$scratch/$page.txt" 2>"$scratch/$page.warnings" ||
        fail "man -l $page.1.gz"
    [ ! -s "$scratch/$page.warnings" ] || { cat "$scratch/$page.warnings" >&2; fail "man warns about $page.1"; }
    grep -qx "       $page - .*" "$scratch/$page.txt" || fail "$page.1 has no NAME line for $page"
    grep -q "^SYNOPSIS$" "$scratch/$page.txt" || fail "$page.1 has no SYNOPSIS"
    [ "$(lexgrog "$file" 2>/dev/null)" != "" ] || fail "whatis cannot read $page.1"
done
echo "quellor.1, quellor-cli.1 and quellor-rescue.1 render without warnings"

step "one release everywhere"
# The changelog's version and date; the program, the pages and the metainfo must agree.
release_date=$(date -u -d "@$(dpkg-parsechangelog -l packaging/debian/changelog -STimestamp)" +%F)
[ "${debian_version%-*}" = "$version" ] || fail "the changelog is at $debian_version, the program at $version"
[ "$("$tree/usr/bin/quellor-cli" --version)" = "quellor-cli $version" ] || fail "quellor-cli --version"
[ "$(env -u DISPLAY "$tree/usr/bin/quellor-rescue" --version)" = "quellor-rescue $version" ] || fail "quellor-rescue --version"
for page in quellor quellor-cli quellor-rescue; do
    grep -qE "^Quellor $version +$release_date +$page\(1\)$" "$scratch/$page.txt" ||
        fail "$page.1's footer does not name Quellor $version of $release_date"
done
grep -q "<release version=\"$version\" date=\"$release_date\"/>" \
    "$tree/usr/share/metainfo/example.quellor.Quellor.metainfo.xml" || fail "the metainfo's release is not $version of $release_date"
echo "Quellor $version of $release_date: package, program, manual pages and metainfo agree"

step "bash completion"
tests/docs/check_completion.sh "$tree/usr/share/bash-completion/completions/quellor-cli" \
    tests/docs/completion_cases.txt >&2 || fail "bash completion"

# ---- Windows: installer and portable .zip --------------------------------------

# Configures a Windows build the first time (test-windows.sh may have built it already)
# and packs it. $1: build folder, $2: toolchain file.
pack_windows() {
    local dir=$1 toolchain=$2
    if [ -f "$dir/CMakeCache.txt" ]; then
        cmake "$dir" >/dev/null
    else
        cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$toolchain" \
            -DCMAKE_BUILD_TYPE=Release -DQUELLOR_TESTS=OFF >/dev/null
    fi
    cmake --build "$dir" -j "$jobs"
    rm -f "$dir"/quellor-*.exe "$dir"/quellor-*.zip
    (cd "$dir" && cpack >/dev/null)
}

# The documentation both Windows packages carry, in doc\: the manual pages and the formats as text.
windows_docs="doc/codes.txt doc/json.txt doc/quellor-cli.txt doc/quellor-rescue.txt doc/quellor.txt doc/undo-record.txt"

step "build the Windows installers and .zip files (i686 shipped, x86_64 for Wine)"
pack_windows "$build32" mingw-i686.cmake
pack_windows "$build64" mingw-x86_64.cmake
installer32=$build32/quellor-$version-win32.exe
installer64=$build64/quellor-$version-win64.exe
file -b "$installer32" | grep -q '^PE32 executable (GUI) Intel 80386.*Nullsoft Installer' ||
    fail "$(basename "$installer32") is not a 32-bit NSIS installer"
file -b "$installer64" | grep -q '^PE32+ executable (GUI) x86-64' || fail "$(basename "$installer64") is not a 64-bit program"
for arch in win32 win64; do
    dir=$build32
    [ $arch = win64 ] && dir=$build64
    zipinfo -1 "$dir/quellor-$version-$arch.zip" | grep -v '/$' | LC_ALL=C sort >"$scratch/zip.txt"
    printf "quellor-$version-$arch/%s\n" $windows_docs mingw-w64-runtime-notice.txt quellor-cli.exe quellor-rescue.exe \
        quellor.exe | diff - "$scratch/zip.txt" >&2 ||
        fail "quellor-$version-$arch.zip does not hold the three programs, their documentation and the notice"
done
# The shipped program keeps its icon and version record through packing (stripping).
unzip -q -d "$scratch/zip32" "$build32/quellor-$version-win32.zip"
python3 tests/windows/check_pe_resources.py --machine i686 "$scratch/zip32/quellor-$version-win32/quellor.exe" \
    "$scratch/zip32/quellor-$version-win32/quellor-cli.exe" "$scratch/zip32/quellor-$version-win32/quellor-rescue.exe" ||
    fail "the programs in the .zip lost their resources"
# What Notepad shows: plain ASCII with Windows line ends, no overstriking; each page as
# man renders it (its NAME line, its footer naming the release); the formats as written.
docs=$scratch/zip32/quellor-$version-win32/doc
for doc in $windows_docs; do
    file=$scratch/zip32/quellor-$version-win32/$doc
    [ -s "$file" ] || fail "$doc is empty"
    [ "$(grep -c $'\r$' "$file")" = "$(wc -l <"$file")" ] || fail "$doc has a line without a Windows line end"
done
for page in quellor quellor-cli quellor-rescue; do
    ! LC_ALL=C grep -qP '[^\x0a\x0d\x20-\x7e]' "$docs/$page.txt" || fail "doc/$page.txt holds other bytes than plain ASCII text"
    tr -d '\r' <"$docs/$page.txt" >"$scratch/$page-windows.txt"
    grep -q "^       $page - " "$scratch/$page-windows.txt" || fail "doc/$page.txt has no NAME line for $page"
    grep -qE "^Quellor $version +$release_date +$page\(1\)$" "$scratch/$page-windows.txt" ||
        fail "doc/$page.txt's footer does not name Quellor $version of $release_date"
done
for format in codes json undo-record; do
    tr -d '\r' <"$docs/$format.txt" | cmp -s - "docs/$format.md" || fail "doc/$format.txt is not docs/$format.md"
done
echo "$(basename "$installer32"), $(basename "$installer64"), and a .zip of each, with the manual pages and formats as text"

step "the 64-bit installer under Wine: silent install, run, silent uninstall"
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEARCH DISPLAY
timeout 180 wineboot -i >"$scratch/wineboot.log" 2>&1 || { cat "$scratch/wineboot.log" >&2; fail "wineboot"; }
timeout 60 wineserver -w
drive=$WINEPREFIX/drive_c
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quellor'
# Everything on drive C: but the users' scratch folders, where the uninstaller runs a
# copy of itself (Windows removes it at the next start).
drive_listing() { (cd "$drive" && find . ! -path './users/*/Temp/*' | LC_ALL=C sort); }
drive_listing >"$scratch/drive-before.txt"

timeout 120 wine "$installer64" /S || fail "the silent install failed"
timeout 60 wineserver -w
folder="$drive/Program Files/Quellor"
for file in quellor.exe quellor-cli.exe quellor-rescue.exe Uninstall.exe mingw-w64-runtime-notice.txt $windows_docs; do
    [ -f "$folder/$file" ] || fail "no $file in C:\\Program Files\\Quellor"
done
shortcut="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Quellor.lnk"
[ -f "$shortcut" ] || fail "no Quellor shortcut in every user's Start menu"
grep -qaF 'C:\Program Files\Quellor\quellor.exe' "$shortcut" || fail "the shortcut does not start quellor.exe"
rescue_shortcut="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Quellor Rescue.lnk"
[ -f "$rescue_shortcut" ] || fail "no Quellor Rescue shortcut in every user's Start menu"
grep -qaF 'C:\Program Files\Quellor\quellor-rescue.exe' "$rescue_shortcut" ||
    fail "the Quellor Rescue shortcut does not start quellor-rescue.exe"
docs_shortcut="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Quellor Documentation.lnk"
[ -f "$docs_shortcut" ] || fail "no Quellor Documentation shortcut in every user's Start menu"
grep -qaF 'C:\Program Files\Quellor\doc' "$docs_shortcut" || fail "the Quellor Documentation shortcut does not open doc"
wine reg query "$uninstall_key" >"$scratch/uninstall-key.txt" 2>/dev/null || fail "no entry in Add/Remove Programs"
tr -d '\r' <"$scratch/uninstall-key.txt" >"$scratch/uninstall-entry.txt"
for value in "DisplayName    REG_SZ    Quellor" "DisplayVersion    REG_SZ    $version" \
    "UninstallString    REG_SZ    \"C:\\Program Files\\Quellor\\Uninstall.exe\""; do
    grep -qxF "    $value" "$scratch/uninstall-entry.txt" ||
        { cat "$scratch/uninstall-entry.txt" >&2; fail "the Add/Remove Programs entry lacks $value"; }
done
ran=$(timeout 60 wine 'C:\Program Files\Quellor\quellor-cli.exe' --version | tr -d '\r') ||
    fail "the installed quellor-cli.exe did not run"
[ "$ran" = "quellor-cli $version" ] || fail "the installed quellor-cli.exe printed \"$ran\""
echo "installed: the three programs, their documentation, the uninstaller, Start-menu shortcuts to Quellor, Quellor Rescue and the documentation, an Add/Remove Programs entry; $ran"

timeout 120 wine 'C:\Program Files\Quellor\Uninstall.exe' /S || fail "the silent uninstall failed"
timeout 60 wineserver -w
drive_listing | diff "$scratch/drive-before.txt" - >&2 || fail "the uninstall left files behind"
wine reg query "$uninstall_key" >/dev/null 2>&1 && fail "the Add/Remove Programs entry is still there"
echo "uninstalled: drive C: as before the install, no Add/Remove Programs entry"

step "all packaging checks passed"
