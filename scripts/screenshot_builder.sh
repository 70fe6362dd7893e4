#!/usr/bin/env bash
# Takes screenshots of sfxbuild's windows under Xvfb, for people to look at
# (not a test): the build dialog while it packs, and the message for a
# missing list file, in English, German and Japanese. Writes
# build/screenshots/builder-<locale>.png and builder-missing-<locale>.png.
#
# Needs build/win64 built (sfxbuild.exe; SFX_BUILDER_EXE may name another).
# Japanese text shows only with the fonts-wine and fonts-wqy-microhei packages
# installed. Uses the Wine session of scripts/wine_session.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
builder=${SFX_BUILDER_EXE:-$root/build/win64/builder/sfxbuild.exe}
[ -f "$builder" ] || { echo "build sfxbuild first: cmake --build build/win64 --target sfxbuild" >&2; exit 1; }
source "$root/scripts/screenshot_common.sh"

cp "$builder" "$work/sfxbuild.exe"
mkdir -p "$work/src"
# Incompressible, so that the build lasts long enough to be seen.
head -c $((96 << 20)) /dev/urandom >"$work/src/payload.bin"
winwork=$(winepath -w "$work")

run() {  # locale, screenshot file
  start_child "$1" sfxbuild.exe
  if window=$(find_window --class sfxbuild.exe); then
    capture "$window" 1 "$2"  # 1 s: the progress bar moves too
  else
    echo "no window for $2" >&2
  fi
  stop_child
}

for locale in ${SFX_LOCALES:-en_US de_DE ja_JP}; do  # SFX_LOCALES picks others
  name=$locale
  printf 'folderpath=%s\\src\r\nfolderpathroot=%s\r\ntarget=%s\\package.exe\r\n' \
    "$winwork" "$winwork" "$winwork" >"$work/sfxbuild.txt"
  run "$locale.UTF-8" "$out/builder-$name.png"
  rm -f "$work/sfxbuild.txt" "$work/package.exe"
  run "$locale.UTF-8" "$out/builder-missing-$name.png"
done
