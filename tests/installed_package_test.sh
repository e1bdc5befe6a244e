#!/usr/bin/env bash
# The package as a user gets it: its files unpacked into a scratch root, the
# editor started from there by an unprivileged user on the X display, a
# waveform handed over as a file manager does, and the preview pressed.
#
# installed_package_test.sh BUILD-DIR PROBE: run under an X server that lets
# any user in (Xvfb -ac); as root, since it acts as another user.
set -euo pipefail
build=$1
probe=$2
[[ $(id -u) -eq 0 ]] || { echo "FAIL: runs as root, to act as an unprivileged user"; exit 1; }
user=65534  # nobody: owns nothing on the system
fail() { echo "FAIL: $*"; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" >/dev/null
deb=("$scratch"/package/morlix_*.deb)
[[ -f ${deb[0]} ]] || fail "cpack made no package"
dpkg-deb -x "${deb[0]}" "$scratch/root"
bin=$scratch/root/usr/bin

# As the user: a clean environment, a home of their own, the shared display.
as_user() {
    local home=$1
    shift
    setpriv --reuid=$user --regid=$user --clear-groups \
        env -i HOME="$home" PATH=/usr/bin:/bin DISPLAY="$DISPLAY" LANG=C.UTF-8 \
        QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy "$@"
}

home=$scratch/home
mkdir "$home"
chown $user:$user "$home"
as_user "$home" "$bin/morlix-cli" generate saw -o "$home/saw.vrf"
as_user "$home" "$bin/morlix-cli" export "$home/saw.vrf" -o "$home/expected.wav"

# The program's folder is root's: the export goes to the user's data folder,
# and panel 2 says so.
as_user "$home" "$probe" --preview "$bin/morlix" "$home/saw.vrf"
exported=$home/.local/share/morlix/InportThis.wav
[[ -f $exported ]] || fail "no $exported"
cmp "$exported" "$home/expected.wav" || fail "$exported is not the export of the waveform"
[[ $(stat -c %a "$home/.local/share/morlix") == 700 ]] || fail "the data folder is not private"
[[ ! -e $bin/InportThis.wav ]] || fail "something was written beside the program"
echo "export in the user's data folder, byte for byte"

# XDG_DATA_HOME moves the data folder.
as_user "$home" env XDG_DATA_HOME="$home/data" "$probe" --preview "$bin/morlix" "$home/saw.vrf"
cmp "$home/data/morlix/InportThis.wav" "$home/expected.wav" || fail "XDG_DATA_HOME was not followed"

# A home the user cannot write: the designed error report, naming the file.
as_user /nonexistent "$probe" --preview --expect-error-report "$bin/morlix" "$home/saw.vrf"

# A copy in a folder of the user's own writes beside itself, as designed.
own=$home/own
as_user "$home" mkdir "$own"
cp "$bin/morlix" "$own/morlix"
chown $user:$user "$own/morlix"
rm -f "$exported"
as_user "$home" "$probe" --preview-silent "$own/morlix" "$home/saw.vrf"
cmp "$own/InportThis.wav" "$home/expected.wav" || fail "the copy of the user's own did not write beside itself"
[[ ! -e $exported ]] || fail "the copy of the user's own wrote into the data folder"
echo "all the installed editor's cases passed"
