#!/usr/bin/env bash
# The package as a user gets it: its files unpacked into a scratch root, the
# editor started from there by an unprivileged user on the X display, a
# waveform handed over as a file manager does, and the preview pressed.
#
# installed_package_test.sh BUILD-DIR PROBE: run under an X server that lets
# any user in (Xvfb -ac). Root hands the editor to nobody, who owns nothing on
# the system; anyone else runs it as themselves, with the program's folder
# made unwritable, as an installed one is to them. Whatever the user runs is
# copied into the scratch root first: the checkout may lie in a folder they
# cannot enter. Exits 77 (skipped), after every case it could run, when a case
# cannot run for whoever runs it, and says why.
set -euo pipefail
build=$1
built_probe=$2
fail() { echo "FAIL: $*"; exit 1; }
skip=77
skipped=()

nobody=65534
if [[ $(id -u) -ne 0 ]]; then
    user=self
elif setpriv --reuid=$nobody --regid=$nobody --clear-groups true 2>/dev/null; then
    user=nobody
else
    user=root  # root that cannot become anyone else, as in a user namespace
fi

# For nobody the scratch root lies where anyone may enter: TMPDIR may be private.
if [[ $user == nobody ]]; then
    scratch=$(mktemp -d /tmp/morlix-package-XXXXXX)
else
    scratch=$(mktemp -d -t morlix-package-XXXXXX)
fi
bin=$scratch/root/usr/bin
# Write bits back first, or the unwritable program folder could not be removed.
trap '[[ -d $bin ]] && chmod u+w "$bin"; rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" >/dev/null
deb=("$scratch"/package/morlix_*.deb)
[[ -f ${deb[0]} ]] || fail "cpack made no package"
dpkg-deb -x "${deb[0]}" "$scratch/root"
probe=$scratch/x11_window_probe
cp "$built_probe" "$probe"
chmod 755 "$probe"

# As the user: a clean environment, a home of their own, the shared display.
as_user() {
    local home=$1
    shift
    local become=()
    [[ $user == nobody ]] && become=(setpriv --reuid=$nobody --regid=$nobody --clear-groups)
    "${become[@]}" env -i HOME="$home" PATH=/usr/bin:/bin DISPLAY="$DISPLAY" LANG=C.UTF-8 \
        QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy "$@"
}

home=$scratch/home
mkdir "$home"
case $user in
nobody) chown $nobody:$nobody "$home" ;;
self) chmod a-w "$bin" ;;
esac
as_user "$home" test -w "$home" || fail "the user cannot write their home $home"
as_user "$home" "$bin/morlix-cli" generate saw -o "$home/saw.vrf"
as_user "$home" "$bin/morlix-cli" export "$home/saw.vrf" -o "$home/expected.wav"
exported=$home/.local/share/morlix/InportThis.wav

if as_user "$home" test -w "$bin"; then
    skipped+=("the user's data folder, XDG_DATA_HOME and a home the user cannot write: they need a user who cannot write the program's folder, and root, who writes anywhere, cannot become another user here")
else
    # The program's folder is not the user's: the export goes to the user's
    # data folder, and panel 2 says so.
    as_user "$home" "$probe" --preview "$bin/morlix" "$home/saw.vrf"
    [[ -f $exported ]] || fail "no $exported"
    cmp "$exported" "$home/expected.wav" || fail "$exported is not the export of the waveform"
    [[ $(stat -c %a "$home/.local/share/morlix") == 700 ]] || fail "the data folder is not private"
    [[ ! -e $bin/InportThis.wav ]] || fail "something was written beside the program"
    echo "export in the user's data folder, byte for byte"

    # XDG_DATA_HOME moves the data folder.
    as_user "$home" env XDG_DATA_HOME="$home/data" "$probe" --preview "$bin/morlix" "$home/saw.vrf"
    cmp "$home/data/morlix/InportThis.wav" "$home/expected.wav" || fail "XDG_DATA_HOME was not followed"

    # A home the user cannot write: the designed error report, naming the file.
    as_user /nonexistent test ! -e /nonexistent || fail "/nonexistent exists: it cannot stand for a missing home"
    as_user /nonexistent "$probe" --preview --expect-error-report "$bin/morlix" "$home/saw.vrf"
fi

# A copy in a folder of the user's own writes beside itself, as designed.
own=$home/own
as_user "$home" mkdir "$own"
as_user "$home" cp "$bin/morlix" "$own/morlix"
rm -f "$exported"
as_user "$home" "$probe" --preview-silent "$own/morlix" "$home/saw.vrf"
cmp "$own/InportThis.wav" "$home/expected.wav" || fail "the copy of the user's own did not write beside itself"
[[ ! -e $exported ]] || fail "the copy of the user's own wrote into the data folder"

if ((${#skipped[@]})); then
    printf 'SKIPPED: %s\n' "${skipped[@]}"
    exit $skip
fi
echo "all the installed editor's cases passed"
