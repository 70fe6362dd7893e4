#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, if missing.
set -euo pipefail
packages=(
  cmake g++ make zlib1g-dev googletest python3
  g++-mingw-w64-x86-64 g++-mingw-w64-i686 libz-mingw-w64-dev
  wine wine64 xvfb x11-utils xdotool imagemagick
  lzma-dev clang-14 libclang-rt-14-dev osslsigncode openssl python3-pefile fonts-wine fonts-wqy-microhei
  dpkg-dev man-db unzip  # the release archives and their test
  ccache  # shared by clones and work trees of the repository
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
