#!/usr/bin/env bash
# The release archives as a user takes them: scripts/release.sh run twice
# (the second time under another umask) gives the same bytes; the Debian
# package, unpacked with dpkg-deb -x into a folder of its own, holds the
# install layout, its sfxpack builds a package from a list without --stub,
# and that package runs under Wine and starts its setup program; every
# program's version resource says the version sfxpack --version prints; the
# manual page renders without warnings and documents the list file and the
# exit codes; the .deb has Debian's copyright file; the zip opens with its
# Windows README; the zip's sfxpack.exe finds its stubs too.
#
# usage: release_test.sh SOURCE_ROOT RUNNER RECORDER_EXE SPLASH_GIF
#   RUNNER runs a Windows program in the Wine session of scripts/wine_session.sh.
#   Skipped (exit 77) unless the native and both Windows builds are there.
set -uo pipefail
if [ $# -ne 4 ]; then
  echo "usage: $0 SOURCE_ROOT RUNNER RECORDER_EXE SPLASH_GIF" >&2
  exit 2
fi
root=$1 runner=$2 recorder=$3 splash=$4
for built in native/tools/sfxpack/sfxpack win32/stub/sfxstub.exe win64/stub/sfxstub.exe; do
  [ -e "$root/build/$built" ] || { echo "no build/$built (run scripts/build.sh first)"; exit 77; }
done
work=$(mktemp -d /tmp/sfxrelease.XXXXXX)
trap 'rm -rf "$work"' EXIT
work=$(cd "$work" && pwd -P)
failed=0
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }
source "$root/scripts/win_path.sh"  # win PATH

"$root/scripts/release.sh" "$work/first" >"$work/first.log" 2>&1 || { cat "$work/first.log"; fail "release.sh"; exit 1; }
(umask 077 && "$root/scripts/release.sh" "$work/second") >"$work/second.log" 2>&1 ||
  { cat "$work/second.log"; fail "release.sh, second run"; exit 1; }
cat "$work/first.log"
deb=$(ls "$work/first"/*.deb) zip=$(ls "$work/first"/*.zip)
for archive in "$deb" "$zip"; do
  cmp -s "$archive" "$work/second/$(basename "$archive")" || fail "$(basename "$archive") differs between two runs"
done

# The Debian package, unpacked as it would be installed.
dpkg-deb -x "$deb" "$work/root"
sfxpack="$work/root/usr/bin/sfxpack"
version=$("$sfxpack" --version | sed -n 's/^sfxpack //p')
[ -n "$version" ] && [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] ||
  fail "package version '$(dpkg-deb -f "$deb" Version)', sfxpack --version '$version'"
share="$work/root/usr/share/corvanta-sfx"
expected_files="usr/bin/sfxpack
usr/share/corvanta-sfx/win32/sfxbuild.exe
usr/share/corvanta-sfx/win32/sfxpack.exe
usr/share/corvanta-sfx/win32/sfxstub.exe
usr/share/corvanta-sfx/win32/wizstart.exe
usr/share/corvanta-sfx/win64/sfxbuild.exe
usr/share/corvanta-sfx/win64/sfxpack.exe
usr/share/corvanta-sfx/win64/sfxstub.exe
usr/share/corvanta-sfx/win64/wizstart.exe
usr/share/doc/corvanta-sfx/README.md
usr/share/doc/corvanta-sfx/copyright
usr/share/doc/corvanta-sfx/licenses/mingw-w64-runtime.txt
usr/share/doc/corvanta-sfx/licenses/zlib.txt
usr/share/man/man1/sfxpack.1.gz"
files=$(cd "$work/root" && find . -type f | sed 's|^\./||' | sort)
# Licences of code added later are welcome; the rest is the layout.
[ "$(grep -v '^usr/share/doc/corvanta-sfx/licenses/' <<<"$files")" = \
  "$(grep -v '^usr/share/doc/corvanta-sfx/licenses/' <<<"$expected_files")" ] &&
  grep -q licenses/zlib.txt <<<"$files" || { fail "the package's files:"; diff <(echo "$expected_files") <(echo "$files"); }
grep -q "^Version $version\." "$work/root/usr/share/doc/corvanta-sfx/README.md" || fail "the README does not say Version $version"
python3 "$root/scripts/check_stub_machine.py" "$share/win64/sfxbuild.exe" amd64 >/dev/null || fail "win64 builder"
python3 "$root/scripts/check_stub_machine.py" "$share/win32/sfxbuild.exe" i386 >/dev/null || fail "win32 builder"

MANPAGER=cat MANWIDTH=80 man -l "$work/root/usr/share/man/man1/sfxpack.1.gz" >"$work/man.txt" 2>"$work/man.err" ||
  fail "man -l: $(cat "$work/man.err")"
# Enough to write a list file: its keys, an example, every exit status.
for text in "sfxpack build LISTFILE" "SFXPACK_STUB" "--arch" "$version" "filepathroot=" "folderpathroot=" \
  "target=C:" "EXIT STATUS" "SEE ALSO"; do
  grep -qF -- "$text" "$work/man.txt" || fail "the manual page has no '$text'"
done
[ ! -s "$work/man.err" ] || fail "man -l warns: $(cat "$work/man.err")"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$work/root/usr/share/doc/corvanta-sfx/copyright" || fail "the copyright file is not in Debian's format"

# A package from a list, without --stub: the installed x86_64 stub, named on
# the first line; then run as a user runs it.
mkdir -p "$work/src"
cp "$recorder" "$work/src/setup.exe"
host() { printf '%s' "$1"; }
for style in host win; do  # the list for sfxpack on Linux and for sfxpack.exe
  printf 'filepath=%s\r\nfilepathroot=%s\r\ntarget=%s\r\n' "$($style "$work/src/setup.exe")" \
    "$($style "$work/src")" "$($style "$work/Package.exe")" >"$work/list_$style.txt"
done
"$sfxpack" build "$work/list_host.txt" --splash "$splash" --out "$work/Package.exe" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "sfxpack build without --stub"; }
[ "$(head -n 1 "$work/build.log")" = "stub (win64): $share/win64/sfxstub.exe" ] ||
  fail "first line '$(head -n 1 "$work/build.log")' does not name the installed win64 stub"
"$sfxpack" build "$work/list_host.txt" --arch win32 --out "$work/Package32.exe" >"$work/build32.log" 2>&1 ||
  { cat "$work/build32.log"; fail "sfxpack build --arch win32"; }
# The package's copy of the stub differs only in its header (CheckSum is 0).
cmp -s -i 1024 -n $(($(stat -c %s "$share/win32/sfxstub.exe") - 1024)) "$share/win32/sfxstub.exe" "$work/Package32.exe" ||
  fail "--arch win32 did not pack the i686 stub"

SFX_RECORD_FILE=$(win "$work/record.txt") "$runner" "$work/Package.exe" >"$work/run.log" 2>&1 ||
  { cat "$work/run.log"; fail "the package under Wine"; }
grep -q '^module=.*\\setup\.exe' "$work/record.txt" 2>/dev/null ||
  fail "the package did not start its setup program"

# Every program's version resource, and a package's (the stub's, kept through
# the splash's resource rewrite), against sfxpack --version.
unzip -q "$zip" -d "$work/zip"
top="$work/zip/$(basename "$zip" .zip)"
/usr/bin/python3 "$root/tests/e2e/check_version_resources.py" "$version" "$share"/win64/*.exe "$share"/win32/*.exe \
  "$top"/bin/*.exe "$work/Package.exe" || fail "version resources"

# The zip opens with its Windows README, in Windows line ends.
grep -q "^Corvanta self-extracting installer $version for Windows" "$top/README.txt" 2>/dev/null &&
  grep -q 'sfxbuild.txt' "$top/README.txt" && [ "$(grep -c $'\r$' "$top/README.txt")" = "$(wc -l <"$top/README.txt")" ] ||
  fail "the zip has no Windows README.txt at its top"

# The zip's x86_64 sfxpack.exe, under Wine: its version, its stubs.
for exe in sfxbuild.exe sfxpack.exe; do
  [ -f "$top/bin/$exe" ] || fail "the zip has no bin/$exe"
done
for arch in win64 win32; do
  cmp -s "$top/share/corvanta-sfx/$arch/sfxstub.exe" "$share/$arch/sfxstub.exe" || fail "the zip's $arch stub differs"
done
"$runner" "$top/bin/sfxpack.exe" --version >"$work/exe_version.txt" 2>&1
[ "$(tr -d '\r' <"$work/exe_version.txt")" = "sfxpack $version" ] || fail "sfxpack.exe --version: $(cat "$work/exe_version.txt")"
"$runner" "$top/bin/sfxpack.exe" build "$(win "$work/list_win.txt")" --arch win32 --out "$(win "$work/FromZip32.exe")" \
  >"$work/zip_build.log" 2>&1 || { cat "$work/zip_build.log"; fail "the zip's sfxpack.exe build"; }
[ "$(head -n 1 "$work/zip_build.log" | tr -d '\r')" = "stub (win32): $(win "$top/share/corvanta-sfx/win32/sfxstub.exe")" ] ||
  fail "the zip's sfxpack.exe named '$(head -n 1 "$work/zip_build.log")'"
cmp -s "$work/Package32.exe" "$work/FromZip32.exe" || fail "the zip's sfxpack.exe and the Debian one packed differently"

echo "release: $failed failed"
[ "$failed" -eq 0 ]
