#!/usr/bin/env bash
# Renders every dialog and every message of the three programs in all 17
# languages of their string tables, and in regions that find a table tagged
# for another region or for the whole language (pt_BR, zh_HK), into PNG files
# under build/screenshots/
# (for people to look at; not a test). Dialogs come from the programs'
# own screenshot scripts; messages from tools/message_gallery, which shows a
# message of a program with sample values for its placeholders.
# Needs build/win64 built. Takes several minutes; SFX_LOCALES picks fewer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
win="$root/build/win64"
gallery="$win/tools/message_gallery/message_gallery.exe"
[ -f "$gallery" ] || { echo "build it first: cmake --build build/win64 --target message_gallery" >&2; exit 1; }
locales=${SFX_LOCALES:-"en_US cs_CZ de_DE el_GR es_ES fi_FI fr_FR hu_HU it_IT ja_JP ko_KR pl_PL ru_RU tr_TR zh_CN zh_TW pt_PT pt_BR zh_HK"}

export SFX_LOCALES=$locales
"$root/scripts/screenshot_builder.sh"
"$root/scripts/screenshot_stub.sh"
"$root/scripts/screenshot_launcher.sh"

# program: module, message id, caption (string id, "-" for none, "=text"), icon
messages=(
  "builder $win/builder/sfxbuild.exe 3 57344 warning"
  "builder $win/builder/sfxbuild.exe 4 57344 warning"
  "builder $win/builder/sfxbuild.exe 5 57344 warning"
  "builder $win/builder/sfxbuild.exe 6 57344 question"
  "stub $win/stub/sfxstub.exe 15 57344 error"
  "stub $win/stub/sfxstub.exe 16 57344 warning"
  "stub $win/stub/sfxstub.exe 18 57344 question"
  "stub $win/stub/sfxstub.exe 19 57344 warning"
  "stub $win/stub/sfxstub.exe 20 - warning"
  "launcher $win/launcher/wizstart.exe 1 =wizstart warning"
  "launcher $win/launcher/wizstart.exe 2 =wizstart warning"
  "launcher $win/launcher/wizstart.exe 3 =wizstart warning"
)
source "$root/scripts/wine_session.sh"
trap wine_session_stop EXIT
wine_session_start
out="$root/build/screenshots/messages"
mkdir -p "$out"
for locale in $locales; do
  for entry in "${messages[@]}"; do
    read -r program module id caption icon <<<"$entry"
    LC_ALL="$locale.UTF-8" wine "$gallery" "$(winepath -w "$module")" "$id" "$caption" "$icon" \
      >/dev/null 2>&1 </dev/null &
    child=$!
    window=
    for _ in $(seq 100); do
      window=$(xdotool search --onlyvisible --class message_gallery.exe 2>/dev/null | tail -1) || true
      [ -n "$window" ] && break
      sleep 0.1
    done
    if [ -n "$window" ]; then
      sleep 0.3
      import -display "$DISPLAY" -window "$window" "$out/$program-$id-$locale.png"
    else
      echo "no message box for $program $id in $locale" >&2
    fi
    kill "$child" 2>/dev/null || true
    wait "$child" 2>/dev/null || true
  done
  echo "messages in $locale done"
done
echo "screenshots in $root/build/screenshots"
