#!/usr/bin/env bash
# End-to-end test of sfxpack through its command line.
# usage: sfxpack_test.sh SFXPACK [wine]   (with "wine", paths are passed as Windows paths)
set -uo pipefail
tool=$1
runner=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
work=$(cd "$work" && pwd -P)  # as the program finds its own path
passed=0
failed=0

source "$(dirname "$0")/sfxpack_test_lib.sh"  # winpath, run, check

mkdir -p "$work/src/data/sub" "$work/out"
printf 'MZ fake stub' >"$work/stub.exe"
printf 'setup program' >"$work/src/setup.exe"
head -c 300000 /dev/urandom >"$work/src/data/sub/blob.bin"
printf 'text' >"$work/src/data/note.txt"
: >"$work/src/Demo.AppNameFile"
src=$(winpath "$work/src")
printf 'filepath=%s\r\nfilepathroot=%s\r\nfolderpath=%s\r\nfolderpathroot=%s\r\nfilepath=%s\r\nfilepathroot=%s\r\ntarget=%s\r\n' \
  "$(winpath "$work/src/setup.exe")" "$src" "$(winpath "$work/src/data")" "$src" \
  "$(winpath "$work/src/Demo.AppNameFile")" "$src" "$(winpath "$work/pkg.exe")" >"$work/list.txt"

run build "$(winpath "$work/list.txt")" --stub "$(winpath "$work/stub.exe")"
check "build to the list's target" 0 "4 entries"
run list "$(winpath "$work/pkg.exe")"
check "list names the program started" 0 "starts: setup.exe"
grep -qF "application name: Demo" "$work/stdout" && passed=$((passed + 1)) || { failed=$((failed + 1)); echo "FAIL: app name"; }
run verify "$(winpath "$work/pkg.exe")"
check "verify a sound package" 0 "sound"
check "an unsigned package says so" 0 "not signed"
run extract "$(winpath "$work/pkg.exe")" "$(winpath "$work/out/x")"
check "extract" 0
cmp -s "$work/src/data/sub/blob.bin" "$work/out/x/data/sub/blob.bin" && [ ! -e "$work/out/x/Demo.AppNameFile" ] \
  && passed=$((passed + 1)) || { failed=$((failed + 1)); echo "FAIL: extracted files differ"; }

# Damaged data in one entry: extract checks the whole package first and
# writes nothing. (It once wrote the other entries and named the damaged
# one; the engine's tests cover an entry that fails on its own.)
run list --json "$(winpath "$work/pkg.exe")"
blob_at=$(python3 -c "import json,sys; print(json.load(open(sys.argv[1], encoding='utf-8'))['entries'][1]['dataOffset'])" "$work/stdout")
cp "$work/pkg.exe" "$work/damaged.exe"
head -c 4000 /dev/zero | dd of="$work/damaged.exe" bs=1 seek=$((blob_at + 1000)) conv=notrunc 2>/dev/null
run extract "$(winpath "$work/damaged.exe")" "$(winpath "$work/out/damaged")"
check "damaged entry data: nothing extracted" 4 "checksum mismatch"
[ ! -e "$work/out/damaged" ] && passed=$((passed + 1)) || { failed=$((failed + 1)); echo "FAIL: damaged package wrote files"; }

run build "$(winpath "$work/list.txt")" --stub "$(winpath "$work/stub.exe")" --out "$(winpath "$work/other.exe")"
check "--out overrides the target" 0 "other.exe"
cmp -s "$work/pkg.exe" "$work/other.exe" && passed=$((passed + 1)) || { failed=$((failed + 1)); echo "FAIL: builds differ"; }

for jobs in 1 3; do
  run build "$(winpath "$work/list.txt")" --stub "$(winpath "$work/stub.exe")" --out "$(winpath "$work/jobs$jobs.exe")" --jobs $jobs
  check "--jobs $jobs" 0 "4 entries"
  cmp -s "$work/pkg.exe" "$work/jobs$jobs.exe" && passed=$((passed + 1)) || { failed=$((failed + 1)); echo "FAIL: --jobs $jobs differs"; }
done
for bad in 0 x -1 257; do
  run build "$(winpath "$work/list.txt")" --stub "$(winpath "$work/stub.exe")" --jobs $bad
  check "--jobs $bad is refused" 2 "--jobs needs a number"
done

cp "$work/pkg.exe" "$work/appended.exe"; head -c 9933 /dev/zero >>"$work/appended.exe"
run verify "$(winpath "$work/appended.exe")"
check "9933 appended bytes still verify" 0 "sound"
head -c 1 /dev/zero >>"$work/appended.exe"
run verify "$(winpath "$work/appended.exe")"
check "9934 appended bytes: no marker" 4 "no package marker"

cp "$work/pkg.exe" "$work/changed.exe"; printf 'X' | dd of="$work/changed.exe" bs=1 seek=1 conv=notrunc 2>/dev/null
run verify "$(winpath "$work/changed.exe")"
check "a changed byte: checksum mismatch with both values" 4 "checksum mismatch: stored"
run list "$(winpath "$work/changed.exe")"
check "a changed byte still lists" 0 "setup.exe"

# Names in the table are the package's own text: a terminal escape or a line
# break or a text-direction control in them is shown as a code, never passed on (the table is patched in
# place, so the sum no longer matches; list does not verify).
python3 - "$work/pkg.exe" "$work/controls.exe" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
for old, new in (('note.txt', 'no\x1b]2;x\x07'), ('Demo.AppNameFile', 'D\nmo.AppNameFile'),
                 ('blob.bin', 'r\u202enib.ex')):
    old, new = old.encode('utf-16-le'), new.encode('utf-16-le')
    assert data.count(old) == 1 and len(old) == len(new)
    data = data.replace(old, new)
open(sys.argv[2], 'wb').write(data)
PY
run list "$(winpath "$work/controls.exe")"
check "control characters in names are shown as codes" 0 "no<U+001B>]2;x<U+0007>"
check "a line break in the application name is shown as a code" 0 "application name: D<U+000A>mo"
check "a right-to-left override is shown as a code, the name never reads reversed" 0 "r<U+202E>nib.ex"
if LC_ALL=C grep -q $'[\x01-\x08\x0b-\x0c\x0e-\x1f\x7f]' "$work/stdout" || grep -qx $'mo\r\?' "$work/stdout"; then
  failed=$((failed + 1)); echo "FAIL: list passed control characters on"; cat -v "$work/stdout"
else
  passed=$((passed + 1))
fi

head -c 1000 "$work/pkg.exe" >"$work/cut.exe"
run extract "$(winpath "$work/cut.exe")" "$(winpath "$work/out/cut")"
check "a cut package extracts nothing" 4 "no package marker"
[ ! -e "$work/out/cut" ] && passed=$((passed + 1)) || { failed=$((failed + 1)); echo "FAIL: cut wrote files"; }

run verify "$(winpath "$work/missing.exe")"
check "a missing package" 3 "cannot be opened"
run build "$(winpath "$work/nolist.txt")" --stub "$(winpath "$work/stub.exe")"
check "a missing list file" 3 "missing list file"
# A splash that cannot be stored fails the build and writes nothing (the
# splash itself is tested on real stubs by splash_package_test.sh).
printf 'GIF89a' >"$work/splash.gif"
run build "$(winpath "$work/list.txt")" --stub "$(winpath "$work/stub.exe")" --splash "$(winpath "$work/none.gif")" --out "$(winpath "$work/s1.exe")"
check "a missing splash image" 3 "cannot read the splash image"
run build "$(winpath "$work/list.txt")" --stub "$(winpath "$work/stub.exe")" --splash "$(winpath "$work/splash.gif")" --out "$(winpath "$work/s2.exe")"
check "a stub that is no program takes no splash" 3 "not a Windows program"
[ ! -e "$work/s1.exe" ] && [ ! -e "$work/s2.exe" ] && passed=$((passed + 1)) || { failed=$((failed + 1)); echo "FAIL: a failed splash build wrote a package"; }
# A list that cannot be packed whole writes nothing and names the file.
printf 'filepath=%s\r\nfilepathroot=%s\r\nfilepath=%s\r\nfilepathroot=%s\r\ntarget=%s\r\n' \
  "$(winpath "$work/src/setup.exe")" "$src" "$(winpath "$work/src/gone.exe")" "$src" "$(winpath "$work/partial.exe")" >"$work/gone.txt"
run build "$(winpath "$work/gone.txt")" --stub "$(winpath "$work/stub.exe")"
check "a missing listed file" 3 "gone.exe: missing or unreadable"
printf 'filepath=%s\r\nfilepathroot=%s\r\ntarget=%s\r\n' \
  "$(winpath "$work/src/nul.txt")" "$src" "$(winpath "$work/partial.exe")" >"$work/device.txt"
run build "$(winpath "$work/device.txt")" --stub "$(winpath "$work/stub.exe")"
check "a device name" 7 "nul.txt: its entry name cannot be stored"
# Two different files whose names differ only in letter case would land on
# each other when unpacked on Windows: both are named, nothing is written.
mkdir -p "$work/other"
printf 'another program' >"$work/other/SETUP.EXE"
printf 'filepath=%s\r\nfilepathroot=%s\r\nfilepath=%s\r\nfilepathroot=%s\r\ntarget=%s\r\n' \
  "$(winpath "$work/src/setup.exe")" "$src" "$(winpath "$work/other/SETUP.EXE")" "$(winpath "$work/other")" \
  "$(winpath "$work/partial.exe")" >"$work/clash.txt"
run build "$(winpath "$work/clash.txt")" --stub "$(winpath "$work/stub.exe")"
check "two names that differ only in case" 7 \
  "$(winpath "$work/src/setup.exe") and $(winpath "$work/other/SETUP.EXE"): two different files"
[ ! -e "$work/partial.exe" ] && passed=$((passed + 1)) || { failed=$((failed + 1)); echo "FAIL: a partial package was left"; }
# Pipelines: the list from standard input, the digest as the last line, and
# one JSON document from list and verify.
$runner "$tool" build - --stub "$(winpath "$work/stub.exe")" --out "$(winpath "$work/piped.exe")" \
  <"$work/list.txt" >"$work/stdout" 2>"$work/stderr"; echo $? >"$work/code"
check "build - reads the list from standard input" 0 "4 entries"
cmp -s "$work/pkg.exe" "$work/piped.exe" && passed=$((passed + 1)) || { failed=$((failed + 1)); echo "FAIL: piped list differs"; }
digest=$(tail -n 1 "$work/stdout" | tr -d '\r' | cut -d' ' -f1)
[ "$digest" = "$(sha256sum <"$work/piped.exe" | cut -d' ' -f1)" ] && passed=$((passed + 1)) ||
  { failed=$((failed + 1)); echo "FAIL: printed SHA-256 '$digest' is not sha256sum's"; }
json_check() {  # description, python condition on the document d
  if python3 -c "import json,sys; d=json.load(open(sys.argv[1], encoding='utf-8')); sys.exit(0 if ($2) else 1)" "$work/stdout"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1)); echo "FAIL: $1"; cat "$work/stdout" "$work/stderr"
  fi
}
run list --json "$(winpath "$work/pkg.exe")"
check "list --json" 0
json_check "list --json facts" "d['verdict'] == 'sound' and d['applicationName'] == 'Demo' and \
  d['setupEntry'] == {'index': 0, 'name': 'setup.exe'} and not d['signed'] and not d['splash'] and \
  d['checksum']['stored'] == d['checksum']['computed'] and \
  [e['name'] for e in d['entries']] == ['setup.exe', 'data\\\\sub\\\\blob.bin', 'data\\\\note.txt', 'Demo.AppNameFile'] and \
  [e['extracted'] for e in d['entries']] == [True, True, True, False] and \
  d['entries'][1]['unpackedSize'] == 300000 and \
  all(b['dataOffset'] == a['dataOffset'] + a['compressedSize'] for a, b in zip(d['entries'], d['entries'][1:]))"
run verify --json "$(winpath "$work/changed.exe")"
check "verify --json of a changed package fails" 4
json_check "verify --json names the damage" "d['verdict'] == 'damaged' and \
  d['checksum']['stored'] != d['checksum']['computed'] and 'checksum mismatch' in d['problem'] and len(d['entries']) == 4"
run verify --json "$(winpath "$work/missing.exe")"
check "verify --json of a missing package" 3
json_check "a missing package is unreadable" "d['verdict'] == 'unreadable' and d['entries'] == []"

# Which stub a build packs: --stub, else SFXPACK_STUB, else the one installed
# for --arch (win64 unless given) in share/corvanta-sfx beside sfxpack's
# folder; the first line names it. Program images made of headers alone
# show an architecture that disagrees with --arch.
pe_headers() {  # 32 or 64
  python3 -c 'import struct, sys
wide = sys.argv[1] == "64"
b = bytearray(512); b[0:2] = b"MZ"; struct.pack_into("<I", b, 0x3C, 0x40); b[0x40:0x44] = b"PE\0\0"
struct.pack_into("<H", b, 0x54, 240 if wide else 224); struct.pack_into("<H", b, 0x58, 0x20B if wide else 0x10B)
struct.pack_into("<I", b, 0x58 + (108 if wide else 92), 16); sys.stdout.buffer.write(b)' "$1"
}
inst="$work/inst"
stubs="$inst/share/corvanta-sfx"
mkdir -p "$inst/bin" "$stubs/win64" "$stubs/win32" "$work/alone"
cp "$tool" "$inst/bin/"; cp "$tool" "$work/alone/"
pe_headers 64 >"$stubs/win64/sfxstub.exe"
pe_headers 32 >"$stubs/win32/sfxstub.exe"
installed_tool="$inst/bin/$(basename "$tool")"
stub_case() {  # expected exit code, expected first line or error text, [SFXPACK_STUB value], build arguments...
  local code=$1 text=$2 variable=$3; shift 3
  local saved=$tool; tool=$installed_tool
  SFXPACK_STUB=$variable run build "$(winpath "$work/list.txt")" --out "$(winpath "$work/chosen.exe")" "$@"
  tool=$saved
  if [ "$code" = 0 ]; then
    [ "$(head -n 1 "$work/stdout" | tr -d '\r')" = "$text" ] && check "first line '$text'" 0 ||
      { failed=$((failed + 1)); echo "FAIL: first line is not '$text'"; cat "$work/stdout"; }
  else
    check "stub choice: $text" "$code" "$text"
  fi
}
stub_case 0 "stub (win64): $(winpath "$stubs/win64/sfxstub.exe")" ""
cmp -s -n 512 "$stubs/win64/sfxstub.exe" "$work/chosen.exe" && passed=$((passed + 1)) ||
  { failed=$((failed + 1)); echo "FAIL: the package does not start with the installed stub"; }
stub_case 0 "stub (win32): $(winpath "$stubs/win32/sfxstub.exe")" "" --arch win32
cmp -s -n 512 "$stubs/win32/sfxstub.exe" "$work/chosen.exe" && passed=$((passed + 1)) ||
  { failed=$((failed + 1)); echo "FAIL: --arch win32 did not pack the win32 stub"; }
stub_case 0 "stub (SFXPACK_STUB): $(winpath "$work/stub.exe")" "$(winpath "$work/stub.exe")"
stub_case 0 "stub (--stub): $(winpath "$stubs/win32/sfxstub.exe")" "$(winpath "$work/stub.exe")" \
  --stub "$(winpath "$stubs/win32/sfxstub.exe")"
stub_case 2 "is a win64 program, not --arch win32" "" --arch win32 --stub "$(winpath "$stubs/win64/sfxstub.exe")"
stub_case 2 "is a win32 program, not --arch win64" "$(winpath "$stubs/win32/sfxstub.exe")" --arch win64
stub_case 2 "--arch is win64 or win32" "" --arch x86_64
stub_case 3 "no stub at $(winpath "$work/gone.exe") (SFXPACK_STUB)" "$(winpath "$work/gone.exe")"
tool="$work/alone/$(basename "$tool")" run build "$(winpath "$work/list.txt")" --out "$(winpath "$work/chosen.exe")"
check "no stub beside a lone sfxpack" 3 "$(winpath "$work/share/corvanta-sfx/win64/sfxstub.exe")"

run --version
check "--version" 0 "sfxpack "
tr -d '\r' <"$work/stdout" | grep -qxE 'sfxpack [0-9]+\.[0-9]+\.[0-9]+' && passed=$((passed + 1)) ||
  { failed=$((failed + 1)); echo "FAIL: --version is not 'sfxpack X.Y.Z'"; cat "$work/stdout"; }

# Help: all of it, or one command's, wherever --help stands; a usage error is
# the problem and where the help is, not the whole help.
help_case() {  # description, expected exit code, text expected, text not expected, arguments...
  local description=$1 code=$2 text=$3 absent=$4; shift 4
  run "$@"
  check "$description" "$code" "$text"
  if grep -qF -- "$absent" "$work/stdout" "$work/stderr"; then
    failed=$((failed + 1)); echo "FAIL: $description prints '$absent'"
  fi
}
help_case "help" 0 "sfxpack extract [--overwrite] PACKAGE DIR" "see sfxpack" --help
grep -qF "sfxpack build LISTFILE" "$work/stdout" && passed=$((passed + 1)) ||
  { failed=$((failed + 1)); echo "FAIL: --help lacks build"; }
help_case "list --help is list's help" 0 "sfxpack list [--json] PACKAGE" "sfxpack build" list --help
help_case "verify's help has --json" 0 "--json: one JSON document" "sfxpack list" verify --json -h
help_case "--help after a build's arguments" 0 "LISTFILE - reads" "sfxpack verify" build list.txt --out x.exe --help
help_case "help COMMAND" 0 "sfxpack extract [--overwrite] PACKAGE DIR" "sfxpack verify" help extract
help_case "unknown command" 2 "see sfxpack --help" "usage:" frobnicate
help_case "a command's wrong arguments" 2 "see sfxpack list --help" "usage:" list a.exe b.exe
help_case "a build option's bad value" 2 "see sfxpack build --help" "usage:" build list.txt --jobs 0
[ "$(wc -l <"$work/stderr")" -eq 2 ] && [ ! -s "$work/stdout" ] && passed=$((passed + 1)) ||
  { failed=$((failed + 1)); echo "FAIL: a usage error is not two lines of standard error"; cat "$work/stdout" "$work/stderr"; }

echo "sfxpack: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
