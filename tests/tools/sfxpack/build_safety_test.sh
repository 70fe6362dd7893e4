#!/usr/bin/env bash
# sfxpack never destroys an input, never drops a listed file and never leaves
# a half-written package: refused builds (each with its exit code and
# message, every input unchanged), links, interrupted and failing builds,
# and extraction into a folder that holds files and links.
# usage: build_safety_test.sh SFXPACK [wine]   (with "wine", paths are passed as Windows paths)
set -uo pipefail
tool=$1
runner=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
work=$(cd "$work" && pwd -P)
passed=0
failed=0
source "$(dirname "$0")/sfxpack_test_lib.sh"  # winpath, run, check
pass() { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }

printf 'MZ fake stub' >"$work/stub.exe"
mkdir -p "$work/src/data" "$work/out"
printf 'setup program' >"$work/src/setup.exe"
head -c 200000 /dev/urandom >"$work/src/data/blob.bin"
ln "$work/src/setup.exe" "$work/hardlink.exe"
w() { winpath "$1"; }
crlf() { printf '%s\r\n' "$@"; }
# Every input and the package built before, with their bytes.
snapshot() { (cd "$work" && find src out hardlink.exe -type f -print0 | sort -z | xargs -0 sha256sum); }

crlf "filepath=$(w "$work/src/setup.exe")" "filepathroot=$(w "$work/src")" \
     "folderpath=$(w "$work/src/data")" "folderpathroot=$(w "$work/src")" \
     "target=$(w "$work/out/pkg.exe")" >"$work/list.txt"
run build "$(w "$work/list.txt")" --stub "$(w "$work/stub.exe")"
check "a sound list builds" 0 "2 entries"
before=$(snapshot)

# Another spelling of the same path: slashes for backslashes under Wine, a
# "./" level natively.
if [ -n "$runner" ]; then other=$(w "$work/src/setup.exe" | tr '\\' '/'); else other="$work/src/./setup.exe"; fi
slashed=$(w "$work/src/data/new.exe" | tr '\\' '/')
body() {  # the list's file and folder lines
  crlf "filepath=$(w "$work/src/setup.exe")" "filepathroot=$(w "$work/src")" \
       "folderpath=$(w "$work/src/data")" "folderpathroot=$(w "$work/src")"
}
# name | list text after the file and folder lines ({CRLF} and {LF} for line
# ends) | extra option and its value | exit | message
while IFS='|' read -r name text option value code message; do
  text=${text//\{CRLF\}/$'\r\n'}
  { body; printf '%s' "${text//\{LF\}/$'\n'}"; } >"$work/case.txt"
  if [ -n "$option" ]; then run build "$(w "$work/case.txt")" --stub "$(w "$work/stub.exe")" "$option" "$value"
  else run build "$(w "$work/case.txt")" --stub "$(w "$work/stub.exe")"; fi
  check "$name" "$code" "$message"
  [ "$(snapshot)" = "$before" ] && pass || fail "$name: an input or the old package changed"
  [ -z "$(find "$work/out" "$work/src" -name '*.tmp')" ] && pass || fail "$name: a temporary file was left"
done <<CASES
target= a listed file|target=$(w "$work/src/setup.exe"){CRLF}|||7|is the listed file
target= a listed file spelled otherwise|target=$other{CRLF}|||7|is the listed file
target= a hard link to a listed file|target=$(w "$work/hardlink.exe"){CRLF}|||7|is the listed file
--out a listed file|target=$(w "$work/out/pkg.exe"){CRLF}|--out|$(w "$work/src/data/blob.bin")|7|is the listed file
target= in a listed folder|target=$(w "$work/src/data/new.exe"){CRLF}|||7|lies in the listed folder
target= in a listed folder, slashes|target=$slashed{CRLF}|||7|lies in the listed folder
--out in a listed folder|target=$(w "$work/out/pkg.exe"){CRLF}|--out|$(w "$work/src/data/new.exe")|7|lies in the listed folder
an unknown key|filepat=$(w "$work/src/setup.exe"){CRLF}target=$(w "$work/out/pkg.exe"){CRLF}|||7|line 5: no known key
LF line ends|target=$(w "$work/out/pkg.exe"){LF}method=lzma{LF}|||7|line 5: a line ends with a line feed alone
no line end after the last line|target=$(w "$work/out/pkg.exe"){CRLF}method=lzma|||7|line 6: text after the last CR
a blank line in the middle|target=$(w "$work/out/pkg.exe"){CRLF}{CRLF}method=lzma{CRLF}|||7|line 7: text after the blank line
CASES
# UTF-16 (as an editor saves "Unicode"), with its byte-order mark.
{ body; crlf "target=$(w "$work/out/pkg.exe")"; } | iconv -f UTF-8 -t UTF-16 >"$work/utf16.txt"
run build "$(w "$work/utf16.txt")" --stub "$(w "$work/stub.exe")"
check "a UTF-16 list" 7 "line 1: not UTF-8 text"
[ "$(snapshot)" = "$before" ] && pass || fail "UTF-16: an input or the old package changed"
# The list file's own problems say which.
run build "$(w "$work/none.txt")" --stub "$(w "$work/stub.exe")"
check "a missing list file" 3 "missing list file"

# Links: every path is an entry and extract gives each back; a dangling
# link is named; links are followed, so the package holds their targets'
# bytes.
mkdir -p "$work/tree/lib" "$work/tree/conf"
printf 'library' >"$work/tree/lib/real.so"
printf 'setting' >"$work/tree/conf/a.cfg"
ln -s real.so "$work/tree/lib/alias.so"
ln "$work/tree/lib/real.so" "$work/tree/hard.so"
ln -s conf "$work/tree/etc"
crlf "folderpath=$(w "$work/tree")" "folderpathroot=$(w "$work")" "target=$(w "$work/links.exe")" >"$work/links.txt"
run build "$(w "$work/links.txt")" --stub "$(w "$work/stub.exe")"
check "links each get an entry" 0 "5 entries"
run extract "$(w "$work/links.exe")" "$(w "$work/unpacked")"
check "extract the links' package" 0
diff -r "$work/tree" "$work/unpacked/tree" >/dev/null && [ -f "$work/unpacked/tree/lib/alias.so" ] &&
  [ ! -L "$work/unpacked/tree/lib/alias.so" ] && [ -f "$work/unpacked/tree/etc/a.cfg" ] && pass ||
  fail "extract does not give every path back: $(diff -r "$work/tree" "$work/unpacked/tree" 2>&1 | head -3)"
if [ -z "$runner" ]; then  # Wine does not list a link whose target is missing
  ln -s gone "$work/tree/lib/dangling.so"
  cp "$work/links.exe" "$work/links.before"
  run build "$(w "$work/links.txt")" --stub "$(w "$work/stub.exe")"
  check "a dangling link is named" 3 "$(w "$work/tree/lib/dangling.so"): missing or unreadable (a symbolic link whose target is missing)"
  cmp -s "$work/links.exe" "$work/links.before" && pass || fail "a refused build changed the old package"
  rm "$work/tree/lib/dangling.so"
fi

if [ -z "$runner" ]; then
  # Interrupted builds: whenever SIGINT or SIGTERM comes, the old package
  # stays and no temporary file is left.
  head -c 30000000 /dev/urandom >"$work/src/data/large.bin"
  crlf "folderpath=$work/src" "folderpathroot=$work" "target=$work/out/pkg.exe" >"$work/large.txt"
  old=$(sha256sum <"$work/out/pkg.exe")
  cp "$work/out/pkg.exe" "$work/pkg.before-interrupts"
  for delay in 0.01 0.05 0.1 0.2 0.3 0.5 0.8; do
    for signal in INT TERM; do
      "$tool" build "$work/large.txt" --stub "$work/stub.exe" --jobs 2 >/dev/null 2>&1 &
      pid=$!
      sleep "$delay"
      kill -s "$signal" "$pid" 2>/dev/null
      wait "$pid"; code=$?
      now=$(sha256sum <"$work/out/pkg.exe")
      left=$(find "$work/out" -name '*.tmp')
      # A signal that comes after the rename finds the build done: the new
      # package is whole (exit 0, or the signal's own code).
      if [ -z "$left" ] && { [ "$now" = "$old" ] || "$tool" verify "$work/out/pkg.exe" >/dev/null; }; then
        pass
      else
        fail "SIG$signal after ${delay}s: exit $code, left '$left', package $([ "$now" = "$old" ] && echo kept || echo changed)"
      fi
      # A build that finished first replaced it soundly; start the next from the old one.
      [ "$now" = "$old" ] || old=$now
    done
  done
  # The steps below extract the package built before these.
  cp "$work/pkg.before-interrupts" "$work/out/pkg.exe"
  rm -f "$work/out/newer.exe"
  # A full disk (a file size limit): the system's reason, the old package kept.
  old=$(sha256sum <"$work/out/pkg.exe")
  (ulimit -f 2000; exec "$tool" build "$work/large.txt" --stub "$work/stub.exe") >"$work/stdout" 2>"$work/stderr"
  echo $? >"$work/code"
  check "a full disk" 5 "File too large"
  [ "$(sha256sum <"$work/out/pkg.exe")" = "$old" ] && [ -z "$(find "$work/out" -name '*.tmp')" ] && pass ||
    fail "a full disk changed the old package or left a temporary file"
  rm "$work/src/data/large.bin"
fi

# Extraction into a folder that holds files: new files only, nothing
# written when one is in the way, --overwrite replaces regular files.
mkdir -p "$work/into/data"
printf 'mine' >"$work/into/data/blob.bin"
run extract "$(w "$work/out/pkg.exe")" "$(w "$work/into")"
check "a file in the way" 5 "$(w "$work/into/data/blob.bin"): the file exists"
[ "$(cat "$work/into/data/blob.bin")" = mine ] && [ ! -e "$work/into/setup.exe" ] && pass ||
  fail "extract wrote into a folder with a file in the way"
run extract --overwrite "$(w "$work/out/pkg.exe")" "$(w "$work/into")"
check "--overwrite replaces files" 0
cmp -s "$work/into/data/blob.bin" "$work/src/data/blob.bin" && cmp -s "$work/into/setup.exe" "$work/src/setup.exe" &&
  pass || fail "--overwrite did not replace the file"
if [ -z "$runner" ]; then
  # Links in the folder are never followed, with --overwrite neither.
  mkdir -p "$work/outside" "$work/linked"
  ln -s "$work/outside" "$work/linked/data"
  ln -s "$work/outside/setup.exe" "$work/linked/setup.exe"
  for option in "" --overwrite; do
    run extract $option "$work/out/pkg.exe" "$work/linked"
    check "links in the folder ${option:-(new files)}" 5 "a link stands there"
    [ -z "$(ls -A "$work/outside")" ] && pass || fail "extract wrote through a link ${option}"
  done
fi

echo "sfxpack build safety: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
