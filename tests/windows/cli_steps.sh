# What the comparisons of quellor-cli.exe under Wine with the Linux quellor-cli share,
# sourced by them with their arguments: LINUX-QUELLOR-CLI QUELLOR-CLI.EXE -- EMULATOR...
# Sets linux_cli, windows_cli, emulator and work (a scratch folder, removed at the end).
# The Linux undo records go to a folder of their own, since the work folder is shared
# with the user Wine runs as and a state folder others may write is never used; the
# Windows ones go to the Wine prefix's %LOCALAPPDATA%.
linux_cli=$1 windows_cli=$2
shift 3
emulator=("$@")

work=$(mktemp -d /tmp/quellor-cli-steps.XXXXXX)
state=$(mktemp -d /tmp/quellor-cli-state.XXXXXX)
trap 'rm -rf "$work" "$state"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export XDG_STATE_HOME=$state

# step SIDE NAME FILE COMMAND...: runs the command, keeping what it printed (CR LF made
# LF) and its exit status as SIDE-NAME.log, and FILE's bytes after it as SIDE-NAME.avi.
step() {
    local side=$1 name=$2 file=$3
    shift 3
    local status=0
    timeout 60 "$@" >"$work/$side-$name.crlf" || status=$?
    sed 's/\r$//' "$work/$side-$name.crlf" >"$work/$side-$name.log"
    echo "exit $status" >>"$work/$side-$name.log"
    cp "$work/$file" "$work/$side-$name.avi"
}

# same STEP...: each step printed the same lines and left the same bytes on both sides.
same() {
    local name
    for name in "$@"; do
        cmp "$work/linux-$name.log" "$work/windows-$name.log" ||
            { diff "$work/linux-$name.log" "$work/windows-$name.log" >&2 || true; fail "$name: other lines than Linux"; }
        cmp "$work/linux-$name.avi" "$work/windows-$name.avi" || fail "$name: other bytes than Linux"
    done
}

# ends_ok STEP...: the Windows side of each step ended with " O.K." and exit status 0.
ends_ok() {
    local name
    for name in "$@"; do
        [ "$(tail -n 2 "$work/windows-$name.log")" = " O.K.
exit 0" ] || fail "$name did not end with \" O.K.\" and exit status 0"
    done
}

# Wine may run as another user (scripts/test-windows.sh), who must reach the files. A
# change dates the clip it wrote (SetFileTime), which the system lets only the file's
# owner do (else code 5): that user gets the files, as a user owns their clips.
share() {
    chmod -R a+rwX "$work"
    if [ -n "${QUELLOR_WINE_USER:-}" ] && [ "$(id -u)" -eq 0 ]; then chown -R "$QUELLOR_WINE_USER" "$work"; fi
}
