#!/usr/bin/env bash
# The stub's whole run beside NSIS's silent install of the same files, both
# under Wine in the same run, plus a package holding only a setup program
# beside that program's own run, and each program's size beside NSIS's empty
# stub.
#
# usage: bench/stub_vs_peer.sh [pairs]     (default 5 rounds of pairs; medians shown)
# Needs build/native and build/win64 built (scripts/build.sh); installs
# Debian's nsis when makensis is missing. SFX_DISPLAY picks the X display.
# SFX_BASELINE_STUB=path/sfxstub.exe also packs the same files with that stub
# (an earlier build) and times it in the same rounds, for before/after rows.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
work="$root/build/bench/peer"
corpus="$root/build/bench/peer_corpus"
sfxpack="$root/build/native/tools/sfxpack/sfxpack"
stub="$root/build/win64/stub/sfxstub.exe"
setup="$root/build/win64/tools/recorder/recorder.exe"  # a quick setup program
for needed in "$sfxpack" "$stub" "$setup"; do
  [ -f "$needed" ] || { echo "missing $needed: run scripts/build.sh" >&2; exit 2; }
done

if ! command -v makensis >/dev/null; then
  echo "== installing nsis"
  apt-get install -y --no-install-recommends nsis >/dev/null 2>&1 ||
    { apt-get update >/dev/null && apt-get install -y --no-install-recommends nsis >/dev/null; }
fi

source "$root/scripts/wine_session.sh"
trap wine_session_stop EXIT
wine_session_start

calc() { awk "BEGIN { print ($1) }"; }  # arithmetic and comparisons (1 or 0) on decimals

mkdir -p "$work"
[ -f "$corpus/.complete" ] || { rm -rf "$corpus"; python3 "$root/bench/make_corpus.py" "$corpus"; touch "$corpus/.complete"; }
bytes=$(find "$corpus" -type f ! -name .complete -printf '%s\n' | awk '{s += $1} END {print s}')
files=$(find "$corpus" -type f ! -name .complete | wc -l)
printf 'corpus: %d files, %.1f MB\n' "$files" "$(calc "$bytes / 1000000")"

win() { winepath -w "$1" 2>/dev/null; }
now() { date +%s.%N; }
temp_unix="$WINEPREFIX/drive_c/users/${USER:-root}/Temp"
[ -d "$temp_unix" ] || temp_unix="$WINEPREFIX/drive_c/users/root/Temp"

# Our packages: the setup program first (the program the stub starts), then
# the corpus; and one with the setup program alone.
cp "$setup" "$work/setup.exe"
printf 'filepath=%s\r\nfilepathroot=%s\r\nfolderpath=%s\r\nfolderpathroot=%s\r\ntarget=%s\r\n' \
  "$work/setup.exe" "$work" "$corpus/docs" "$corpus" "$work/ours.exe" >"$work/ours.txt"
printf 'folderpath=%s\r\nfolderpathroot=%s\r\nfolderpath=%s\r\nfolderpathroot=%s\r\n' \
  "$corpus/logs" "$corpus" "$corpus/media" "$corpus" >>"$work/ours.txt"
printf 'filepath=%s\r\nfilepathroot=%s\r\ntarget=%s\r\n' \
  "$work/setup.exe" "$work" "$work/setup_only.exe" >"$work/setup_only.txt"
"$sfxpack" build "$work/ours.txt" --stub "$stub" >"$work/build.log" 2>&1
"$sfxpack" build "$work/setup_only.txt" --stub "$stub" >>"$work/build.log" 2>&1
baseline=${SFX_BASELINE_STUB:-}
if [ -n "$baseline" ]; then
  sed "s|$work/ours.exe|$work/base.exe|" "$work/ours.txt" >"$work/base.txt"
  sed "s|$work/setup_only.exe|$work/base_setup_only.exe|" "$work/setup_only.txt" >"$work/base_setup_only.txt"
  "$sfxpack" build "$work/base.txt" --stub "$baseline" >>"$work/build.log" 2>&1
  "$sfxpack" build "$work/base_setup_only.txt" --stub "$baseline" >>"$work/build.log" 2>&1
fi

# The peer's package of the same files: zlib, not solid, 64-bit, silent.
cat >"$work/peer.nsi" <<EOF
Unicode true
Target amd64-unicode
SetCompressor zlib
RequestExecutionLevel user
Name "Bench"
OutFile "$work/peer.exe"
InstallDir "\$TEMP\\peer_install"
Section
  SetOutPath \$INSTDIR
  File /r "$corpus/docs" "$corpus/logs" "$corpus/media"
SectionEnd
EOF
cat >"$work/peer_empty.nsi" <<EOF
Unicode true
Target amd64-unicode
SetCompressor zlib
Name "Empty"
OutFile "$work/peer_empty.exe"
Section
SectionEnd
EOF
makensis -V1 "$work/peer.nsi" >"$work/makensis.log" 2>&1
makensis -V1 "$work/peer_empty.nsi" >>"$work/makensis.log" 2>&1

record="$work/setup-record.txt"
export SFX_RECORD_FILE
SFX_RECORD_FILE=$(win "$record")

# Runs a Windows program under Wine and prints when it started and ended.
timed_wine() {  # program, arguments...
  local start
  rm -f "$record"
  start=$(now)
  wine "$@" >"$work/run.out" 2>"$work/run.err" </dev/null
  echo "$start $(now)"
}

ours_run() {  # [package]
  timed_wine "${1:-$work/ours.exe}"
  [ -f "$record" ] || echo "warning: our package's setup program did not run" >&2
}
peer_run() {
  timed_wine "$work/peer.exe" /S "/D=$(win "$temp_unix")\\peer_install"
  local got
  got=$(find "$temp_unix/peer_install" -type f 2>/dev/null | wc -l)
  [ "$got" -eq "$files" ] || echo "warning: the peer installed $got of $files files" >&2
  rm -rf "$temp_unix/peer_install"
}

# A Windows desktop always has its shell running. Under Wine the desktop
# process starts with a session's first window (0.3 to 0.5 s here) and ends
# about a second after the last one, so without a resident window a run pays
# for that start or not depending on what ran just before it. Wine's notepad
# keeps the desktop up for every run of both sides.
wine notepad >/dev/null 2>&1 </dev/null &
desktop_pid=$!
trap 'kill "$desktop_pid" 2>/dev/null; wine_session_stop' EXIT

# One warm-up each, so that neither side pays for a cold cache alone (nor
# for the desktop's start). Then pairs, the order swapped every round so
# that neither side always runs on the other's leftovers (written-back
# pages, a busier neighbour); each pair gives its own ratio, which holds when
# the machine's speed drifts between pairs.
ours_run >/dev/null
peer_run >/dev/null
[ -z "$baseline" ] || ours_run "$work/base.exe" >/dev/null
# Every timed run as "round name start end", for bench/pair_stats.py.
rounds="$work/rounds.txt"
: >"$rounds"
note() { echo "$round $1 $2" >>"$rounds"; }  # name, "start end"
whole_base() { [ -z "$baseline" ] || note base "$(ours_run "$work/base.exe")"; }
setup_base() { [ -z "$baseline" ] || note base_setup "$(timed_wine "$work/base_setup_only.exe")"; }
for round in $(seq "$runs"); do
  # Odd rounds: ours, the peer, the baseline; even rounds the other way
  # round. The whole runs first, then the setup-only runs, each set in turn.
  if [ $((round % 2)) -eq 1 ]; then
    note ours "$(ours_run)"; note peer "$(peer_run)"; whole_base
    note setup "$(timed_wine "$work/setup_only.exe")"; note bare "$(timed_wine "$work/setup.exe")"; setup_base
  else
    whole_base; note peer "$(peer_run)"; note ours "$(ours_run)"
    setup_base; note bare "$(timed_wine "$work/setup.exe")"; note setup "$(timed_wine "$work/setup_only.exe")"
  fi
done
leftover=$(find "$temp_unix" -maxdepth 1 -newer "$work/ours.exe" ! -path "$temp_unix" | wc -l)
[ "$leftover" -eq 0 ] || echo "warning: $leftover item(s) left in the temporary folder" >&2

python3 "$root/bench/pair_stats.py" "$rounds"

verdict() { if [ "$(calc "$1")" = 1 ]; then echo ok; else echo "MISSES TARGET"; fi; }
echo "== sizes"
size_kb() { echo $(( ($(stat -c %s "$1") + 1023) / 1024 )); }
printf '%-44s %7d KB\n' "NSIS empty stub (zlib-amd64-unicode)" "$(size_kb /usr/share/nsis/Stubs/zlib-amd64-unicode)"
printf '%-44s %7d KB\n' "NSIS empty installer" "$(size_kb "$work/peer_empty.exe")"
for arch in win64 win32; do
  s="$root/build/$arch/stub/sfxstub.exe"
  w="$root/build/$arch/launcher/wizstart.exe"
  b="$root/build/$arch/builder/sfxbuild.exe"
  [ -f "$s" ] || continue
  limit=$(( $(size_kb "$s") + 300 ))
  printf '%-44s %7d KB (target <= 200) %s\n' "$arch sfxstub.exe" "$(size_kb "$s")" "$(verdict "$(size_kb "$s") <= 200")"
  [ -f "$w" ] && printf '%-44s %7d KB (target <= 300) %s\n' "$arch wizstart.exe" "$(size_kb "$w")" "$(verdict "$(size_kb "$w") <= 300")"
  [ -f "$b" ] && printf '%-44s %7d KB (target <= %d) %s\n' "$arch sfxbuild.exe" "$(size_kb "$b")" "$limit" "$(verdict "$(size_kb "$b") <= $limit")"
done
printf '%-44s %7.1f MB ours, %.1f MB NSIS\n' "package sizes" \
  "$(calc "$(stat -c %s "$work/ours.exe") / 1000000")" "$(calc "$(stat -c %s "$work/peer.exe") / 1000000")"
