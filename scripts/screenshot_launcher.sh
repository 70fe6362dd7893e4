#!/usr/bin/env bash
# Takes screenshots of wizstart under Xvfb, for people to look at (not a
# test): message 1 (no usable Java runtime) in front of the splash, and the
# splash itself once the message is dragged aside, in English, German and
# Japanese. Writes build/screenshots/launcher-message1-<locale>.png and
# launcher-splash-<locale>.png.
#
# The launcher is given a private runtime list too long for it (with
# add_payload), so it shows message 1 whatever Java the Wine prefix knows, and
# the registry stays untouched. Needs wizstart.exe and add_payload.exe built
# (default build/win64; SFX_WIZSTART_EXE and SFX_ADD_PAYLOAD_EXE name others).
# Japanese text shows only with the fonts-wine and fonts-wqy-microhei
# packages installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
wizstart=${SFX_WIZSTART_EXE:-$root/build/win64/launcher/wizstart.exe}
add_payload=${SFX_ADD_PAYLOAD_EXE:-$root/build/win64/tools/add_payload/add_payload.exe}
for program in "$wizstart" "$add_payload"; do
  [ -f "$program" ] || { echo "build it first: $program" >&2; exit 1; }
done
source "$root/scripts/screenshot_common.sh"

head -c 29999 /dev/zero | tr '\0' 'a' >"$work/list.txt"
wine "$add_payload" "$(winepath -w "$wizstart")" "$(winepath -w "$work")\\wizstart.exe" \
  "2000=$(winepath -w "$work/list.txt")" >/dev/null 2>"$work/add_payload.log" </dev/null ||
  { cat "$work/add_payload.log" >&2; exit 1; }

for locale in ${SFX_LOCALES:-en_US de_DE ja_JP}; do  # SFX_LOCALES picks others
  name=$locale
  start_child "$locale.UTF-8" wizstart.exe
  # The message box: its caption is the program's name.
  if box=$(find_window --name '^wizstart$'); then
    capture "$box" 0.5 "$out/launcher-message1-$name.png"
    # The message stands centred over the splash. Dragged by its caption
    # (through Wine, so that Wine redraws what it uncovers), it shows the
    # splash; black parts of the splash are see-through.
    eval "$(xdotool getwindowgeometry --shell "$box")"
    xdotool mousemove $((X + 40)) $((Y + 10)) sleep 0.1 mousedown 1 sleep 0.1 \
      mousemove $((X + 30)) $((Y - 100)) sleep 0.1 mousemove 60 20 sleep 0.2 mouseup 1 \
      mousemove 0 767
    sleep 0.5  # a few animation frames
    import -display "$DISPLAY" -window root -crop 400x300+312+234 "$out/launcher-splash-$name.png"
    echo "wrote $out/launcher-splash-$name.png"
  else
    echo "no message seen for $locale" >&2
  fi
  stop_child
done
