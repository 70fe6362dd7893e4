#!/usr/bin/env bash
# Takes screenshots of sfxstub's unpack dialog and of its progress dialog
# under Xvfb, for people to look at (not a test), in English, German and
# Japanese. Writes build/screenshots/stub-<locale>.png and
# stub-progress-<locale>.png (taken while it unpacks; then the run is
# stopped, and removes what it unpacked). (The package carries
# the demo splash, but its check is over within a fraction of a second here,
# too soon for a screenshot; launcher-splash-*.png shows the same animated
# splash window, and the end-to-end tests check the stub's on screen.)
#
# The package is made by sfxbuild (which embeds sfxstub). Needs sfxbuild.exe
# built (default build/win64;
# SFX_BUILDER_EXE names another). Japanese text shows only with the
# fonts-wine and fonts-wqy-microhei packages installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
builder=${SFX_BUILDER_EXE:-$root/build/win64/builder/sfxbuild.exe}
[ -f "$builder" ] || { echo "build sfxbuild first: cmake --build build/win64 --target sfxbuild" >&2; exit 1; }
source "$root/scripts/screenshot_common.sh"

# The package: the read-me first (so the dialog is interactive), the product
# name, and the payload.
cp "$builder" "$work/sfxbuild.exe"
cp "$root/tools/demo_splash.gif" "$work/TempSplashImage.gif"
mkdir -p "$work/src/payload"
printf 'Read me.\r\n' >"$work/src/ShowReadMe.txt"
: >"$work/src/Corvanta Suite1.10.AppNameFile"
# Large enough that the unpacking is still under way when Escape comes.
head -c $((256 << 20)) /dev/urandom >"$work/src/payload/data.bin"
winwork=$(winepath -w "$work")
printf 'filepath=%s\\src\\ShowReadMe.txt\r\nfilepathroot=%s\\src\r\nfilepath=%s\\src\\Corvanta Suite1.10.AppNameFile\r\nfilepathroot=%s\\src\r\nfolderpath=%s\\src\\payload\r\nfolderpathroot=%s\\src\r\ntarget=%s\\package.exe\r\n' \
  "$winwork" "$winwork" "$winwork" "$winwork" "$winwork" "$winwork" "$winwork" >"$work/sfxbuild.txt"
(cd "$work" && LC_ALL=en_US.UTF-8 wine sfxbuild.exe >/dev/null 2>&1 </dev/null)
[ -f "$work/package.exe" ] || { echo "sfxbuild wrote no package" >&2; exit 1; }

# Extract in the unpack dialog `window`, then the progress dialog that takes
# its place while it unpacks; then Escape and Yes stop the run, which removes
# what it unpacked.
capture_progress() {  # unpack dialog window, screenshot file
  local progress= box= candidate
  xdotool windowfocus --sync "$1" key Return
  for _ in $(seq 200); do
    for candidate in $(xdotool search --onlyvisible --class package.exe 2>/dev/null); do
      [ "$candidate" != "$1" ] && [ -n "$(xdotool getwindowname "$candidate" 2>/dev/null)" ] && progress=$candidate
    done
    [ -n "$progress" ] && break
    sleep 0.05
  done
  [ -n "$progress" ] || { echo "no progress dialog for $2" >&2; return 0; }
  capture "$progress" 0.3 "$2"
  xdotool windowfocus --sync "$progress" key Escape
  # The stop question: the other captioned window of package.exe.
  for _ in $(seq 100); do
    for candidate in $(xdotool search --onlyvisible --class package.exe 2>/dev/null); do
      [ "$candidate" != "$1" ] && [ "$candidate" != "$progress" ] &&
        [ -n "$(xdotool getwindowname "$candidate" 2>/dev/null)" ] && box=$candidate
    done
    [ -n "$box" ] && break
    sleep 0.05
  done
  [ -n "$box" ] && xdotool windowfocus --sync "$box" key Return  # Yes
  for _ in $(seq 200); do
    kill -0 "$child" 2>/dev/null || break
    sleep 0.05
  done
}

for locale in ${SFX_LOCALES:-en_US de_DE ja_JP}; do  # SFX_LOCALES picks others
  name=$locale
  start_child "$locale.UTF-8" package.exe
  # The unpack dialog: the window of package.exe with a caption.
  if window=$(find_window --titled --class package.exe); then
    capture "$window" 1 "$out/stub-$name.png"  # 1 s: time to paint under load
    capture_progress "$window" "$out/stub-progress-$name.png"
  else
    echo "no unpack dialog for $locale" >&2
  fi
  stop_child
done
