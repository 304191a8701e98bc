#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
set -euo pipefail

packages=(python3 g++ clang clang-format cmake ninja-build pkg-config libpugixml-dev nlohmann-json3-dev
          libgtest-dev libgmock-dev libbenchmark-dev libxml2-utils libxml2-dev binutils tzdata
          libical-dev libcurl4-openssl-dev radicale apache2-utils openssl curl
          libncurses-dev libutf8proc-dev tmux
          libfreetype-dev fonts-dejavu-core libpng-dev
          libfontconfig-dev libharfbuzz-dev libfribidi-dev fonts-wine fonts-wqy-microhei fonts-noto-color-emoji libx11-dev xvfb xdotool x11-apps
          libsimdjson-dev rapidjson-dev
          freeplane xauth
          g++-mingw-w64-i686 mingw-w64-i686-dev googletest lld wine wine32:i386)
# Wine runs the 32-bit Windows build: its 32-bit part comes from the i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  [ "$(id -u)" -eq 0 ] && dpkg --add-architecture i386 || sudo dpkg --add-architecture i386
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
