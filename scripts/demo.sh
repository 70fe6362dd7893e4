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
cp build/win64/stub/sfxstub.exe "$demo/payload/setup.exe"   # a program for the package to start
: >"$demo/payload/Corvanta Demo.AppNameFile"

# A list file names the file started after unpacking first, then folders and
# the target; lines end with CR LF.
payload="$demo/payload"
printf '%s\r\n' \
  "filepath=$payload/setup.exe" "filepathroot=$payload" \
  "folderpath=$payload/docs" "folderpathroot=$payload" \
  "filepath=$payload/setup.ini" "filepathroot=$payload" \
  "filepath=$payload/Corvanta Demo.AppNameFile" "filepathroot=$payload" \
  "target=$demo/CorvantaDemo.exe" >"$demo/demo_list.txt"

build/native/tools/sfxpack/sfxpack build "$demo/demo_list.txt" --stub build/win64/stub/sfxstub.exe
build/native/tools/sfxpack/sfxpack list "$demo/CorvantaDemo.exe"
build/native/tools/sfxpack/sfxpack verify "$demo/CorvantaDemo.exe"
echo "demo package: $demo/CorvantaDemo.exe"
