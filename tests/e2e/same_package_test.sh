#!/usr/bin/env bash
# One resource writer for both tools: the same list of files, stub and splash
# give byte-identical packages from sfxbuild.exe under Wine, from sfxpack on
# Linux and from sfxpack.exe under Wine, although the list files name the
# files by Windows and by Linux paths and the targets have different names.
# A listed folder whose names differ in case and sort differently by byte, by
# letter and by NTFS rule is walked in the same order by all three, and a
# second build on Linux gives the same bytes again. Letter case is one table
# everywhere: two Deseret letters that the C library folds and the table does
# not are both packed on both systems, and a file listed twice is packed once
# (on Windows by a path in other letter case). A folder holding two files
# whose names differ only in case (made on Linux) is refused by every tool,
# naming both, and leaves no package.
#
# usage: same_package_test.sh SFXBUILD SFXSTUB SPLASH_GIF RUNNER SFXPACK_EXE HOST_SFXPACK
#   RUNNER runs a Windows program (scripts/wine_run.sh) in the Wine session of
#   scripts/wine_session.sh. HOST_SFXPACK is the native build's sfxpack; the
#   test is skipped (exit 77) when it has not been built.
set -uo pipefail
if [ $# -ne 6 ]; then
  echo "usage: $0 SFXBUILD SFXSTUB SPLASH_GIF RUNNER SFXPACK_EXE HOST_SFXPACK" >&2
  exit 2
fi
sfxbuild=$1 stub=$2 splash=$3 runner=$4 sfxpack_exe=$5 host_sfxpack=$6
if [ ! -x "$host_sfxpack" ]; then
  echo "no native sfxpack at $host_sfxpack (build the native configuration first)"
  exit 77
fi
work=$(mktemp -d /tmp/sfxsame.XXXXXX)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }
source "$(dirname "$0")/../../scripts/win_path.sh"  # win PATH

mkdir -p "$work/src/sub" "$work/builder" "$work/out"
printf 'MZ setup program' >"$work/src/setup.exe"
head -c 300000 /dev/urandom >"$work/src/data.bin"
printf 'notes\r\n' >"$work/src/sub/notes.txt"
: >"$work/src/Same1.10.AppNameFile"
# Made in an order that is none of the orders the names sort in.
mkdir -p "$work/src/mixed/b" "$work/src/mixed/A"
for name in b.txt Z ä _x A.txt b/in A/in 𐐨.txt 𐐀.txt; do printf '%s' "$name" >"$work/src/mixed/$name"; done

# list PATH-STYLE TARGET: the files by Windows (win) or Linux (host) paths.
list() {
  local convert=$1 target=$2 root file twice=cat
  [ "$convert" = win ] && twice=upper
  root=$($convert "$work/src")
  for file in setup.exe data.bin sub/notes.txt Same1.10.AppNameFile; do
    printf 'filepath=%s\r\nfilepathroot=%s\r\n' "$($convert "$work/src/$file")" "$root"
  done
  printf 'folderpath=%s\r\nfolderpathroot=%s\r\n' "$($convert "$work/src/mixed")" "$root"
  # setup.exe once more: Windows reaches the same file in capitals.
  printf 'filepath=%s\r\nfilepathroot=%s\r\n' "$($convert "$work/src/setup.exe" | $twice)" "$(printf '%s' "$root" | $twice)"
  printf 'target=%s\r\n' "$($convert "$target")"
}
host() { printf '%s' "$1"; }
upper() { tr '[:lower:]' '[:upper:]'; }

cp "$sfxbuild" "$work/builder/sfxbuild.exe"
cp "$splash" "$work/builder/TempSplashImage.gif"
list win "$work/out/from_sfxbuild.exe" >"$work/builder/sfxbuild.txt"
"$runner" "$work/builder/sfxbuild.exe" >"$work/sfxbuild.log" 2>&1 || { fail "sfxbuild.exe"; cat "$work/sfxbuild.log"; }

list host "$work/out/host.exe" >"$work/host.txt"
"$host_sfxpack" build "$work/host.txt" --stub "$stub" --splash "$splash" >"$work/host.log" 2>&1 ||
  { fail "sfxpack on Linux"; cat "$work/host.log"; }

list win "$work/out/sfxpack_exe.exe" >"$work/windows.txt"
"$runner" "$sfxpack_exe" build "$(win "$work/windows.txt")" --stub "$(win "$stub")" \
  --splash "$(win "$splash")" >"$work/sfxpack_exe.log" 2>&1 || { fail "sfxpack.exe under Wine"; cat "$work/sfxpack_exe.log"; }

for package in from_sfxbuild host sfxpack_exe; do
  [ -s "$work/out/$package.exe" ] || fail "no $package.exe"
done
# The splash went in: the image that starts the package is not the stub.
head -c "$(stat -c %s "$stub")" "$work/out/host.exe" | cmp -s - "$stub" && fail "the stub image carries no splash"
"$host_sfxpack" verify "$work/out/host.exe" >"$work/verify.log" 2>&1 || { fail "sfxpack verify"; cat "$work/verify.log"; }
cmp "$work/out/from_sfxbuild.exe" "$work/out/host.exe" || fail "sfxbuild.exe and sfxpack on Linux differ"
cmp "$work/out/sfxpack_exe.exe" "$work/out/host.exe" || fail "sfxpack.exe and sfxpack on Linux differ"
list host "$work/out/again.exe" >"$work/again.txt"
"$host_sfxpack" build "$work/again.txt" --stub "$stub" --splash "$splash" >"$work/again.log" 2>&1 ||
  { fail "second sfxpack on Linux"; cat "$work/again.log"; }
cmp "$work/out/again.exe" "$work/out/host.exe" || fail "two builds on Linux differ"
"$host_sfxpack" list "$work/out/host.exe" >"$work/list.log" 2>&1
grep -c 'mixed' "$work/list.log" | grep -qx 9 || { fail "the folder's nine files are not all packed"; cat "$work/list.log"; }
grep -ciE '^ *[0-9]+ +[0-9]+ +[0-9]+  setup\.exe$' "$work/list.log" | grep -qx 1 || { fail "setup.exe listed twice is not packed once"; cat "$work/list.log"; }

# One folder holding both cases of a name: no tool packs it.
for pair in "é É" "д Д"; do
  read -r lower upper <<<"$pair"
  clash="$work/clash_$lower"
  mkdir -p "$clash/files"
  printf 'lower' >"$clash/files/$lower.txt"
  printf 'upper' >"$clash/files/$upper.txt"
  for convert in host win; do
    printf 'folderpath=%s\r\nfolderpathroot=%s\r\ntarget=%s\r\n' "$($convert "$clash/files")" \
      "$($convert "$clash")" "$($convert "$clash/$convert.exe")" >"$clash/$convert.txt"
  done
  # Exit 7 and both files named, the capital first: the walk meets it first.
  names_both() { [ "$1" -eq 7 ] && grep -qE "files.$upper\.txt and .*files.$lower\.txt: two different files" "$2"; }
  "$host_sfxpack" build "$clash/host.txt" --stub "$stub" >"$clash/host.log" 2>&1
  names_both $? "$clash/host.log" || { fail "sfxpack on Linux: $lower and $upper"; cat "$clash/host.log"; }
  "$runner" "$sfxpack_exe" build "$(win "$clash/win.txt")" --stub "$(win "$stub")" >"$clash/win.log" 2>&1
  names_both $? "$clash/win.log" || { fail "sfxpack.exe under Wine: $lower and $upper"; cat "$clash/win.log"; }
  [ ! -e "$clash/host.exe" ] && [ ! -e "$clash/win.exe" ] || fail "a package was written for $lower and $upper"
done

# LZMA entries (a method= line): the same bytes from all three again, and
# sfxpack.exe under Wine unpacks what sfxpack on Linux packed.
lzma_list() { list "$@"; printf 'method=lzma\r\n'; }
lzma_list win "$work/out/lzma_sfxbuild.exe" >"$work/builder/sfxbuild.txt"
"$runner" "$work/builder/sfxbuild.exe" >"$work/lzma_sfxbuild.log" 2>&1 || { fail "sfxbuild.exe, lzma"; cat "$work/lzma_sfxbuild.log"; }
lzma_list host "$work/out/lzma_host.exe" >"$work/lzma_host.txt"
"$host_sfxpack" build "$work/lzma_host.txt" --stub "$stub" --splash "$splash" >"$work/lzma_host.log" 2>&1 ||
  { fail "sfxpack on Linux, lzma"; cat "$work/lzma_host.log"; }
lzma_list win "$work/out/lzma_sfxpack_exe.exe" >"$work/lzma_windows.txt"
"$runner" "$sfxpack_exe" build "$(win "$work/lzma_windows.txt")" --stub "$(win "$stub")" \
  --splash "$(win "$splash")" >"$work/lzma_sfxpack_exe.log" 2>&1 || { fail "sfxpack.exe under Wine, lzma"; cat "$work/lzma_sfxpack_exe.log"; }
cmp "$work/out/lzma_sfxbuild.exe" "$work/out/lzma_host.exe" || fail "lzma: sfxbuild.exe and sfxpack on Linux differ"
cmp "$work/out/lzma_sfxpack_exe.exe" "$work/out/lzma_host.exe" || fail "lzma: sfxpack.exe and sfxpack on Linux differ"
cmp -s "$work/out/lzma_host.exe" "$work/out/host.exe" && fail "the method= line changed nothing"
"$runner" "$sfxpack_exe" extract "$(win "$work/out/lzma_host.exe")" "$(win "$work/unpacked")" \
  >"$work/lzma_extract.log" 2>&1 || { fail "sfxpack.exe extract, lzma"; cat "$work/lzma_extract.log"; }
for file in setup.exe data.bin sub/notes.txt mixed/ä; do
  cmp -s "$work/src/$file" "$work/unpacked/$file" || fail "lzma: $file unpacked differently"
done

if [ "$failed" -gt 0 ]; then
  echo "$failed check(s) failed"
  exit 1
fi
echo "same package from all three: $(stat -c %s "$work/out/host.exe") bytes"
