#!/usr/bin/env bash
# The main job: installs what is missing, builds every program, writes a demo
# package from a sample list file and shows what it holds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install_deps.sh
scripts/build.sh

demo="$root/build/demo"
rm -rf "$demo"
mkdir -p "$demo"
cp -r tools/demo/payload "$demo/payload"
cp build/win64/tools/recorder/recorder.exe "$demo/payload/setup.exe"  # stands in for the setup program
: >"$demo/payload/Corvanta Demo.AppNameFile"
cp build/win64/builder/sfxbuild.exe "$demo/sfxbuild.exe"
cp tools/demo_splash.gif "$demo/TempSplashImage.gif"   # the package's splash animation

# sfxbuild reads the list file named after itself. The file started after
# unpacking comes first; lines end with CR LF; paths are Windows paths.
win() { winepath -w "$1" 2>/dev/null; }
payload="$demo/payload"
printf '%s\r\n' \
  "filepath=$(win "$payload/setup.exe")" "filepathroot=$(win "$payload")" \
  "folderpath=$(win "$payload/docs")" "folderpathroot=$(win "$payload")" \
  "filepath=$(win "$payload/setup.ini")" "filepathroot=$(win "$payload")" \
  "filepath=$(win "$payload/Corvanta Demo.AppNameFile")" "filepathroot=$(win "$payload")" \
  "target=$(win "$demo/out/CorvantaDemo.exe")" >"$demo/sfxbuild.txt"

source scripts/wine_session.sh
trap wine_session_stop EXIT
wine_session_start
echo "== building the demo package with sfxbuild.exe under Wine"
(cd "$demo" && wine ./sfxbuild.exe >"$demo/sfxbuild.log" 2>&1 </dev/null) || {
  echo "sfxbuild.exe failed with exit code $?"; exit 1; }
build/native/tools/sfxpack/sfxpack list "$demo/out/CorvantaDemo.exe"
build/native/tools/sfxpack/sfxpack verify "$demo/out/CorvantaDemo.exe"
echo "demo package: $demo/out/CorvantaDemo.exe"
