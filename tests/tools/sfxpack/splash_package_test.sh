#!/usr/bin/env bash
# Packages with a splash built by sfxpack from the stubs of the Windows
# builds, checked by tools other than our own: objdump and pefile read the
# program image without complaint and find every resource of the stub plus
# the splash, sfxpack verifies the byte sum, and osslsigncode signs the
# package and accepts the signature.
#
# usage: splash_package_test.sh SFXPACK SPLASH_GIF SIGN_SCRIPT STUBS
#   STUBS: sfxstub.exe paths separated by colons; those that do not exist are
#   left out, and the test is skipped (exit 77) when none exists.
set -uo pipefail
if [ $# -ne 4 ]; then
  echo "usage: $0 SFXPACK SPLASH_GIF SIGN_SCRIPT STUBS" >&2
  exit 2
fi
sfxpack=$1 splash=$2 sign=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/sfxsplash.XXXXXX)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }

mkdir -p "$work/src"
printf 'MZ setup program' >"$work/src/setup.exe"
head -c 100000 /dev/urandom >"$work/src/data.bin"
printf 'filepath=%s\r\nfilepathroot=%s\r\nfilepath=%s\r\nfilepathroot=%s\r\n' \
  "$work/src/setup.exe" "$work/src" "$work/src/data.bin" "$work/src" >"$work/list.txt"

checked=0
IFS=: read -ra stubs <<<"$4"
for stub in "${stubs[@]}"; do
  [ -f "$stub" ] || continue
  checked=$((checked + 1))
  name=stub$checked
  package="$work/$name.exe"
  echo "== $stub"
  "$sfxpack" build "$work/list.txt" --stub "$stub" --splash "$splash" --out "$package" \
    >"$work/$name.build.log" 2>&1 || { fail "$name: sfxpack build"; cat "$work/$name.build.log"; continue; }
  "$sfxpack" verify "$package" >"$work/$name.verify.log" 2>&1 || { fail "$name: sfxpack verify"; cat "$work/$name.verify.log"; }

  # objdump reads the whole resource tree and says when sizes disagree.
  case $(od -An -tx1 -j$(( $(od -An -tu4 -j60 -N4 "$stub") + 4 )) -N2 "$stub" | tr -d ' ') in
    4c01) objdump=i686-w64-mingw32-objdump ;;
    *) objdump=x86_64-w64-mingw32-objdump ;;
  esac
  if "$objdump" -p "$package" >"$work/$name.objdump" 2>"$work/$name.objdump.err"; then
    if [ -s "$work/$name.objdump.err" ] || grep -qi "corrupt" "$work/$name.objdump"; then
      fail "$name: $objdump complains"; cat "$work/$name.objdump.err"; grep -i corrupt "$work/$name.objdump"
    fi
    grep -q 'Entry: name: .*: GIF,' "$work/$name.objdump" && grep -q 'Entry: name: .*: ARCHIVE,' "$work/$name.objdump" ||
      fail "$name: $objdump does not list GIF/ARCHIVE"
  else
    fail "$name: $objdump -p failed"; cat "$work/$name.objdump.err"
  fi

  /usr/bin/python3 "$here/check_pe_resources.py" "$stub" "$package" "$splash" || fail "$name: pefile"

  if "$sign" "$package" "$work/$name.signed.exe" >"$work/$name.sign.log" 2>&1; then
    osslsigncode verify -CAfile "$work/$name.signed.exe.cert.pem" -in "$work/$name.signed.exe" \
      >"$work/$name.osslverify.log" 2>&1 || { fail "$name: osslsigncode verify"; cat "$work/$name.osslverify.log"; }
    # What a pipeline reads: sound, signed, with the splash.
    "$sfxpack" verify --json "$work/$name.signed.exe" >"$work/$name.json" 2>&1 || fail "$name: verify --json of the signed package"
    /usr/bin/python3 -c "import json,sys; d=json.load(open(sys.argv[1])); sys.exit(0 if d['verdict'] == 'sound' and d['signed'] and d['splash'] and d['certificateTable']['size'] > 0 else 1)" \
      "$work/$name.json" || { fail "$name: verify --json does not say sound, signed, with splash"; cat "$work/$name.json"; }
  else
    fail "$name: signing"; cat "$work/$name.sign.log"
  fi
done

if [ "$checked" = 0 ]; then
  echo "no stub built (build the Windows configurations first)"
  exit 77
fi
if [ "$failed" -gt 0 ]; then
  echo "$failed check(s) failed"
  exit 1
fi
echo "splash packages: all checks passed for $checked stub(s)"
