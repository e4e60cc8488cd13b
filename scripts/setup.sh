#!/usr/bin/env bash
# Installs the Debian packages the player, its tests and tools need, then configures and
# builds into build/: the targets named (./play.sh: the player and the sample demo), or
# everything. Quick when everything is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config clang
  libsdl1.2-dev libsdl-image1.2-dev libzzip-dev zlib1g-dev
  libgl-dev libegl-dev libegl-mesa0 libglu1-mesa-dev libgl1-mesa-dri libglx-mesa0
  libmpg123-dev libvorbis-dev libkissfft-dev libsoxr-dev libfreetype-dev
  libgtest-dev libgmock-dev libbenchmark-dev googletest
  xvfb xauth xdotool imagemagick sox vorbis-tools lame ffmpeg fonts-dejavu-core python3
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ $# -gt 0 ]; then
  cmake --build build -j2 --target "$@"
else
  cmake --build build -j2
fi
