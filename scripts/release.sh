#!/usr/bin/env bash
# Builds the three configurations (scripts/build.sh) and makes the release
# archives from their installs:
#   corvanta-sfx_VERSION_ARCH.deb    sfxpack for Linux, with its manual page,
#                                    the Windows programs of x86_64 and i686,
#                                    README, copyright and licences
#   corvanta-sfx-VERSION-windows.zip the Windows build's install: README.txt for
#                                    Windows at its top, bin/sfxbuild.exe and
#                                    bin/sfxpack.exe (x86_64), the programs of
#                                    both architectures, README.md and licences
# Two runs give the same bytes: every time stamp is SOURCE_DATE_EPOCH (by
# default the last commit's time; 0 outside a checkout), owners are root,
# members are sorted.
#
# usage: scripts/release.sh [OUTPUT_FOLDER]   (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$root/build/release}" && cd "${1:-$root/build/release}" && pwd)
build="$root/build"
mkdir -p "$build/logs"
"$root/scripts/build.sh" >"$build/logs/release-build.log" 2>&1 ||
  { echo "the build failed: see $build/logs/release-build.log" >&2; exit 1; }

export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 0)}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/native/CMakeCache.txt")
name=corvanta-sfx
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# Same modes and times whatever the umask and the build's times were.
normalise() {
  find "$1" -type d -exec chmod 755 {} +
  find "$1" -type f -exec chmod go-w,u+rw,a+r {} +
  find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# The Debian package.
deb="$stage/deb"
DESTDIR="$deb" cmake --install "$build/native" --prefix /usr --strip >/dev/null
gzip -9n "$deb/usr/share/man/man1/sfxpack.1"
mkdir -p "$stage/shlibs/debian" "$deb/DEBIAN"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$name" "$name" >"$stage/shlibs/debian/control"
depends=$(cd "$stage/shlibs" && dpkg-shlibdeps -O -e"$deb/usr/bin/sfxpack" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')
arch=$(dpkg --print-architecture)
size=$(find "$deb" -type f -printf '%s\n' | awk '{ kib += int(($1 + 1023) / 1024) } END { print kib }')
cat >"$deb/DEBIAN/control" <<CONTROL
Package: $name
Version: $version
Architecture: $arch
Maintainer: ${SFX_DEB_MAINTAINER:-Corvanta installer developers <installer@corvanta.invalid>}
Installed-Size: $size
Depends: $depends
Section: devel
Priority: optional
Description: builds self-extracting Windows installer packages
 sfxpack builds, lists, verifies and extracts the self-extracting installer
 packages that sfxbuild.exe makes, on Linux build machines. The Windows
 programs of x86_64 and i686 (sfxstub.exe, which every package starts with,
 wizstart.exe, sfxbuild.exe and sfxpack.exe) are in /usr/share/$name.
CONTROL
normalise "$deb"
dpkg-deb --root-owner-group -Zxz --build "$deb" "$out/${name}_${version}_${arch}.deb" >/dev/null

# The Windows zip, one folder inside.
top="$name-$version-windows"
cmake --install "$build/win64" --prefix "$stage/zip/$top" >/dev/null
normalise "$stage/zip"
python3 "$root/scripts/release_zip.py" "$stage/zip" "$top" "$out/$top.zip"

cd "$out" && sha256sum "${name}_${version}_${arch}.deb" "$top.zip"
