#!/usr/bin/env bash
# The stub's whole run beside NSIS's silent install of the same files, both
# under Wine in the same run, plus a package holding only a setup program
# beside that program's own run, and each program's size beside NSIS's empty
# stub.
#
# usage: bench/stub_vs_peer.sh [runs]     (default 3 runs of each; best shown)
# Needs build/native and build/win64 built (scripts/build.sh); installs
# Debian's nsis when makensis is missing. SFX_DISPLAY picks the X display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-3}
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

# Runs a Windows program under Wine and prints its seconds; "$check" names a
# file that the run must leave behind.
timed_wine() {  # program, arguments...
  local start end
  rm -f "$record"
  start=$(now)
  wine "$@" >"$work/run.out" 2>"$work/run.err" </dev/null
  end=$(now)
  calc "$end - $start"
}
best() { sort -g | head -1; }

ours_runs=() peer_runs=() setup_runs=() bare_runs=()
# One warm-up each, so that neither side pays for a cold cache alone.
timed_wine "$work/ours.exe" >/dev/null
timed_wine "$work/peer.exe" /S "/D=$(win "$temp_unix")\\peer_install" >/dev/null
rm -rf "$temp_unix/peer_install"
for _ in $(seq "$runs"); do
  ours_runs+=("$(timed_wine "$work/ours.exe")")
  [ -f "$record" ] || echo "warning: our package's setup program did not run" >&2
  peer_runs+=("$(timed_wine "$work/peer.exe" /S "/D=$(win "$temp_unix")\\peer_install")")
  got=$(find "$temp_unix/peer_install" -type f 2>/dev/null | wc -l)
  [ "$got" -eq "$files" ] || echo "warning: the peer installed $got of $files files" >&2
  rm -rf "$temp_unix/peer_install"
  setup_runs+=("$(timed_wine "$work/setup_only.exe")")
  bare_runs+=("$(timed_wine "$work/setup.exe")")
done
leftover=$(find "$temp_unix" -maxdepth 1 -newer "$work/ours.exe" ! -path "$temp_unix" | wc -l)
[ "$leftover" -eq 0 ] || echo "warning: $leftover item(s) left in the temporary folder" >&2

ours=$(printf '%s\n' "${ours_runs[@]}" | best)
peer=$(printf '%s\n' "${peer_runs[@]}" | best)
setup_pkg=$(printf '%s\n' "${setup_runs[@]}" | best)
bare=$(printf '%s\n' "${bare_runs[@]}" | best)
verdict() { if [ "$(calc "$1")" = 1 ]; then echo ok; else echo "MISSES TARGET"; fi; }

echo "== whole run under Wine, best of $runs (all runs: ours ${ours_runs[*]}; peer ${peer_runs[*]})"
printf '%-44s %7.2f s\n' "our package (unpack, setup program, clean-up)" "$ours"
printf '%-44s %7.2f s\n' "NSIS silent install (/S /D=...)" "$peer"
ratio=$(calc "$peer / $ours")
printf '%-44s %7.2f   (target >= 1.00) %s\n' "ratio NSIS / ours" "$ratio" "$(verdict "$ratio >= 1")"
echo "== package holding only a setup program, best of $runs"
printf '%-44s %7.2f s\n' "package with the setup program" "$setup_pkg"
printf '%-44s %7.2f s\n' "the setup program alone" "$bare"
extra=$(calc "$setup_pkg - $bare")
printf '%-44s %7.2f s (target <= 0.30 s) %s\n' "difference" "$extra" "$(verdict "$extra <= 0.3")"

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
  printf '%-44s %7d KB (target <= 250) %s\n' "$arch sfxstub.exe" "$(size_kb "$s")" "$(verdict "$(size_kb "$s") <= 250")"
  [ -f "$w" ] && printf '%-44s %7d KB (target <= 300) %s\n' "$arch wizstart.exe" "$(size_kb "$w")" "$(verdict "$(size_kb "$w") <= 300")"
  [ -f "$b" ] && printf '%-44s %7d KB (target <= %d) %s\n' "$arch sfxbuild.exe" "$(size_kb "$b")" "$limit" "$(verdict "$(size_kb "$b") <= $limit")"
done
printf '%-44s %7.1f MB ours, %.1f MB NSIS\n' "package sizes" \
  "$(calc "$(stat -c %s "$work/ours.exe") / 1000000")" "$(calc "$(stat -c %s "$work/peer.exe") / 1000000")"
