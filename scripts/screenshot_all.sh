#!/usr/bin/env bash
# Renders every dialog and every message of the three programs in all 17
# languages of their string tables, and in regions that find a table tagged
# for another region or for the whole language (pt_BR, zh_HK), into PNG files
# under build/screenshots/
# (for people to look at; not a test). Dialogs come from the programs'
# own screenshot scripts (the build dialog, the unpack and the progress
# dialog, the launcher's splash); messages from tools/message_gallery, which
# shows a message of a program with sample values for its placeholders.
# Needs build/win64 built. Takes a few minutes a language; SFX_LOCALES picks fewer.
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

# Every message box of the three programs, one a line, fields separated by
# "|": program, string id, caption (a string id of the same table, "-" for
# none, "=text"), icon, and the values the program puts into %1, %2 and %3
# ("!N" is the system's text for error N, "#N" N bytes as a disk-space figure).
messages='
builder|3|57344|warning|C:\release\sfxbuild.txt
builder|4|57344|warning
builder|5|57344|warning|C:\release\sfxbuild.txt
builder|6|57344|question
builder|7|57344|warning|C:\pkg\payload\data.bin
builder|8|57344|warning|C:\pkg\payload\CON.txt
builder|9|57344|warning|C:\pkg\payload\file513.dat
builder|10|57344|warning|C:\pkg\payload\disk.img
builder|11|57344|warning|C:\pkg\wizstart.exe
builder|12|57344|warning|C:\pkg\payload\readme.txt|C:\pkg\docs\README.TXT
builder|13|57344|warning|C:\pkg\sfxbuild.txt|7
builder|14|57344|warning|C:\pkg\out\Setup.exe|C:\pkg\out
stub|15|57344|error
stub|16|57344|warning|Corvanta 12|C:\users\root\Temp\Corvanta 12|#160500000
stub|18|57344|question
stub|19|57344|warning|Corvanta 12|C:\users\root\Temp\Corvanta 12
stub|20|-|warning
stub|21|57344|error|C:\users\root\Temp\Corvanta 12\wizstart.exe|!5
stub|22|57344|error|payload\data.bin
stub|23|57344|error|/Q|/S  /LOG=<file>  /D=<folder>  /X=<folder>  -- <arguments>
stub|24|57344|error|payload\data.bin
launcher|1|=wizstart|warning
launcher|2|=wizstart|warning|C:\users\root\Temp\Corvanta 12\archive.jar
launcher|3|=wizstart|warning
'
# The strings the dialog screenshots show (program:id or program:first-last).
dialog_texts="builder:2 builder:57344 stub:1-14 stub:17 stub:57344"
declare -A modules=([builder]="$win/builder/sfxbuild.exe" [stub]="$win/stub/sfxstub.exe"
                    [launcher]="$win/launcher/wizstart.exe")

# A string in neither list is a message added without a line above.
python3 - "$root" "$messages" "$dialog_texts" <<'PYTHON'
import os
import sys
root, messages, dialog_texts = sys.argv[1:4]
sys.path.insert(0, os.path.join(root, 'scripts'))
from check_string_tables import parse
shown = {tuple(line.split('|')[:2]) for line in messages.splitlines() if line}
for item in dialog_texts.split():
    program, ids = item.split(':')
    first, _, last = ids.partition('-')
    shown |= {(program, str(i)) for i in range(int(first), int(last or first) + 1)}
for program in ('builder', 'stub', 'launcher'):
    tables = parse(os.path.join(root, program, 'strings.rc'))
    english = next(table for (language, _), table in tables.items() if language == 'LANG_ENGLISH')
    for sid in sorted(english):
        if (program, str(sid)) not in shown:
            print('not in the gallery: %s string %d' % (program, sid), file=sys.stderr)
PYTHON
mapfile -t entries <<<"$messages"

source "$root/scripts/screenshot_common.sh"
out="$out/messages"
mkdir -p "$out"
declare -A module_paths  # as Windows paths, asked of winepath once
for program in "${!modules[@]}"; do
  module_paths[$program]=$(winepath -w "${modules[$program]}" </dev/null)
done
for locale in $locales; do
  for entry in "${entries[@]}"; do
    [ -n "$entry" ] || continue
    IFS='|' read -r program id caption icon values <<<"$entry"
    IFS='|' read -r -a samples <<<"$values"
    start_child "$locale.UTF-8" "$gallery" "${module_paths[$program]}" "$id" \
      "$caption" "$icon" "${samples[@]}"
    if window=$(find_window --class message_gallery.exe); then
      capture "$window" 0.3 "$out/$program-$id-$locale.png" >/dev/null
    else
      echo "no message box for $program $id in $locale" >&2
    fi
    stop_child
  done
  echo "messages in $locale done"
done
echo "screenshots in $root/build/screenshots"
