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
mkdir -p "$demo/jre/bin"
cp -r tools/demo/payload "$demo/payload"
cp build/win64/launcher/wizstart.exe "$demo/payload/wizstart.exe"   # the package's setup program
: >"$demo/payload/Corvanta Demo.AppNameFile"
cp build/win64/builder/sfxbuild.exe "$demo/sfxbuild.exe"
cp tools/demo_splash.gif "$demo/TempSplashImage.gif"   # the package's splash animation
# No Java here: a recording stand-in plays javaw.exe and notes how it was started.
cp build/win64/tools/recorder/recorder.exe "$demo/jre/bin/javaw.exe"

# sfxbuild reads the list file named after itself. The program started after
# unpacking comes first; lines end with CR LF; paths are Windows paths.
source "$root/scripts/win_path.sh"  # win PATH
payload="$demo/payload"
printf '%s\r\n' \
  "filepath=$(win "$payload/wizstart.exe")" "filepathroot=$(win "$payload")" \
  "filepath=$(win "$payload/archive.jar")" "filepathroot=$(win "$payload")" \
  "folderpath=$(win "$payload/docs")" "folderpathroot=$(win "$payload")" \
  "filepath=$(win "$payload/setup.ini")" "filepathroot=$(win "$payload")" \
  "filepath=$(win "$payload/Corvanta Demo.AppNameFile")" "filepathroot=$(win "$payload")" \
  "target=$(win "$demo/out/CorvantaDemo.exe")" >"$demo/sfxbuild.txt"

java_key='HKLM\SOFTWARE\JavaSoft\Java Runtime Environment'
runonce='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\RunOnce'
source scripts/wine_session.sh
finish() { wine reg delete "$java_key" /f >/dev/null 2>&1 </dev/null || true; wine_session_stop; }
trap finish EXIT
wine_session_start

echo "== building the demo package with sfxbuild.exe under Wine"
(cd "$demo" && wine ./sfxbuild.exe >"$demo/sfxbuild.log" 2>&1 </dev/null) || {
  echo "sfxbuild.exe failed with exit code $?"; exit 1; }
build/native/tools/sfxpack/sfxpack list "$demo/out/CorvantaDemo.exe"
build/native/tools/sfxpack/sfxpack verify "$demo/out/CorvantaDemo.exe"

echo "== running the package under Wine"
wine reg add "$java_key" /v CurrentVersion /d 1.6 /f >/dev/null 2>&1 </dev/null
wine reg add "$java_key\\1.6" /v JavaHome /d "$(win "$demo/jre")" /f >/dev/null 2>&1 </dev/null
export SFX_RECORD_FILE="$(win "$demo/javaw-run.txt")"
(cd "$demo/out" && wine ./CorvantaDemo.exe >"$demo/package.log" 2>&1 </dev/null) || true
temp=$(winepath -u 'C:\users\root\Temp' 2>/dev/null)

echo "package:        $demo/out/CorvantaDemo.exe"
if [ -f "$demo/javaw-run.txt" ]; then
  echo "javaw.exe ran:  $(grep '^commandline=' "$demo/javaw-run.txt" | cut -d= -f2-)"
  echo "  in folder:    $(grep '^currentdir=' "$demo/javaw-run.txt" | cut -d= -f2-)"
else
  echo "javaw.exe was not started"; exit 1
fi
if [ -e "$temp/Corvanta Demo" ]; then   # the folder is named after the application
  echo "unpack folder:  still there"
else
  echo "unpack folder:  removed after the wizard ended"
fi
if wine reg query "$runonce" 2>/dev/null </dev/null | grep -qE 'DeleteUnpacked|DeleteBundledJVM'; then
  echo "RunOnce:        clean-up commands left for the next log-on"
else
  echo "RunOnce:        no clean-up commands left"
fi
