#!/usr/bin/env bash
# Installs the Debian packages MORLIX needs to build, run and test; does
# nothing when they are all there already.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-qpa-plugins libgl-dev
  libsdl2-dev libxcb1-dev libx11-dev libxkbcommon-dev qt6-translations-l10n libcli11-dev
  zlib1g-dev libsndfile1-dev libaubio-dev libfftw3-dev librtmidi-dev libjack-jackd2-dev libmuparser-dev
  fonts-ipafont-gothic fonts-noto-cjk
)
if [[ "${1:-}" == "--test" ]]; then
  packages+=(
    libgtest-dev libgmock-dev libbenchmark-dev
    libgsl-dev libmpfr-dev
    xvfb xauth libxtst-dev
    clang libclang-rt-14-dev
    appstream desktop-file-utils groff-base dpkg-dev
    g++-aarch64-linux-gnu qemu-user binutils
    jackd2
  )
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

# Only installing needs root: anyone else is asked through sudo, here alone.
sudo=""
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null; then
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them as root (apt-get install ${missing[*]}), or install sudo, then run this again." >&2
    exit 1
  fi
  sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
# Through env: sudo clears the environment, and a package's questions would stop the install.
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
