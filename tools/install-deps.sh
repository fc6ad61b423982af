#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need. Does nothing
# when they are all present; safe to re-run.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache mold pkg-config python3 clang-format
  clang libclang-rt-14-dev llvm-14-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libssl-dev openssl zlib1g-dev libjpeg-dev
  imagemagick libjpeg-turbo-progs libmagickcore-dev
  rapidjson-dev
  lua5.4 liblua5.4-dev
  bison
  libsdl2-dev libx11-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core
  libegl-dev libgl1-mesa-dri libglew-dev
  glslang-dev glslang-tools libspirv-cross-c-shared-dev
  libnvtt-dev
  libopenal-dev libbullet-dev
  xvfb xdotool tzdata
  curl
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
else
  SUDO=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
