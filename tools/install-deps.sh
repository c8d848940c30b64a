#!/usr/bin/env bash
# Installs every system package this project needs (Debian). Safe to run again.
set -euo pipefail

packages=(
  # toolchain and build
  build-essential cmake ninja-build pkg-config ccache git
  # JUCE from Debian (CMake package, juceaide, bundled VST3 SDK)
  juce-modules-source
  # what Debian's JUCE expects the system to provide
  libpng-dev libjpeg-dev zlib1g-dev libflac-dev libvorbis-dev libogg-dev
  libfreetype-dev libfontconfig1-dev libasound2-dev
  libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev
  libgl-dev libglu1-mesa-dev mesa-common-dev
  # DSP helpers (libfftw3-dev brings the static FFTW the plug-in carries a copy of, and the shared
  # one the tests' stand-in host plans with)
  libxsimd-dev libfftw3-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # GUI tests under a virtual display
  xvfb xauth x11-utils openbox xdotool
  # asset generator
  python3 python3-numpy python3-scipy python3-pil python3-cairo python3-fonttools
  fonts-dejavu-core fonts-dejavu-extra
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
