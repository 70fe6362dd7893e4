#!/usr/bin/env bash
# Signing packages the way a release engineer does, end to end: sfxbuild
# builds three packages (without splash; with splash; with splash and a
# "setup.QX" entry), scripts/sign_package.sh signs them with a throw-away
# certificate (and one more with a certificate chain whose signature is over
# 9933 bytes), osslsigncode accepts the signatures, sfxpack verifies them and
# says they are signed, an archive hidden in a certificate table is never
# read, and e2e_tests runs the signed packages under Wine (SignedPackageTest).
#
# usage: signing_test.sh E2E_TESTS SFXBUILD WIZSTART SPLASH_GIF SFXPACK SIGN_SCRIPT RUNNER
#   RUNNER runs a Windows program (scripts/wine_run.sh); the Wine session of
#   scripts/wine_session.sh must be running.
set -uo pipefail
if [ $# -ne 7 ]; then
  echo "usage: $0 E2E_TESTS SFXBUILD WIZSTART SPLASH_GIF SFXPACK SIGN_SCRIPT RUNNER" >&2
  exit 2
fi
e2e=$1 sfxbuild=$2 wizstart=$3 splash=$4 sfxpack=$5 sign=$6 runner=$7
work=$(mktemp -d /tmp/sfxsign.XXXXXX)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }
source "$(dirname "$0")/../../scripts/win_path.sh"  # win PATH

mkdir -p "$work/src" "$work/unsigned" "$work/signed"
cp "$wizstart" "$work/src/wizstart.exe"
printf 'PK\003\004 the installation wizard' >"$work/src/archive.jar"
: >"$work/src/E2eSigned1.10.AppNameFile"
printf 'no byte sum check' >"$work/src/setup.QX"
src=$(win "$work/src")
out=$(win "$work/unsigned")

# build NAME SPLASH(yes|no) [EXTRA_FILE]: wizstart.exe first, its archive,
# the application name and EXTRA_FILE, into unsigned/NAME.exe.
build() {
  local dir="$work/build_$1"
  mkdir -p "$dir"
  cp "$sfxbuild" "$dir/sfxbuild.exe"
  if [ "$2" = yes ]; then cp "$splash" "$dir/TempSplashImage.gif"; fi
  {
    for file in wizstart.exe archive.jar E2eSigned1.10.AppNameFile ${3:-}; do
      printf 'filepath=%s\\%s\r\nfilepathroot=%s\r\n' "$src" "$file" "$src"
    done
    printf 'target=%s\\%s.exe\r\n' "$out" "$1"
  } >"$dir/sfxbuild.txt"
  "$runner" "$dir/sfxbuild.exe" >"$dir/run.log" 2>&1
  [ -s "$work/unsigned/$1.exe" ] || fail "sfxbuild wrote no $1.exe"
}
build plain no
build splash yes
build splash_qx yes setup.QX

# Each is signed with a certificate of its own, which vouches for it.
for name in plain splash splash_qx; do
  [ -s "$work/unsigned/$name.exe" ] || continue
  if ! "$sign" "$work/unsigned/$name.exe" "$work/signed/$name.exe" >"$work/sign_$name.log" 2>&1; then
    fail "sign_package.sh $name.exe"; cat "$work/sign_$name.log"; continue
  fi
  osslsigncode verify -CAfile "$work/signed/$name.exe.cert.pem" -in "$work/signed/$name.exe" \
    >"$work/verify_$name.log" 2>&1 || { fail "the signature of $name.exe is not accepted"; cat "$work/verify_$name.log"; }
  added=$(( $(stat -c %s "$work/signed/$name.exe") - $(stat -c %s "$work/unsigned/$name.exe") ))
  echo "$name.exe: signing added $added bytes"
  [ "$added" -gt 0 ] && [ "$added" -le 9933 ] || fail "$name.exe: $added bytes added"
done
# A signature over 9933 bytes: a chain of certificates, as a commercial
# certificate with its intermediates and a time stamp brings.
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=big signer" \
  -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
  -keyout "$work/big.key" -out "$work/big.pem" >"$work/big.log" 2>&1 || fail "openssl req (big)"
cp "$work/big.pem" "$work/chain.pem"
for i in $(seq 1 12); do
  openssl req -x509 -key "$work/big.key" -days 1 -subj "/CN=intermediate $i of a long chain/O=Corvanta test/OU=$(printf 'x%.0s' $(seq 1 60))" \
    -out "$work/extra.pem" >>"$work/big.log" 2>&1 && cat "$work/extra.pem" >>"$work/chain.pem"
done
if [ -s "$work/unsigned/splash.exe" ] &&
   SFX_SIGN_CERT="$work/chain.pem" SFX_SIGN_KEY="$work/big.key" \
     "$sign" "$work/unsigned/splash.exe" "$work/signed/big.exe" >"$work/sign_big.log" 2>&1; then
  added=$(( $(stat -c %s "$work/signed/big.exe") - $(stat -c %s "$work/unsigned/splash.exe") ))
  echo "big.exe: signing added $added bytes"
  [ "$added" -gt 9933 ] || fail "big.exe: only $added bytes added; the chain should pass 9933"
  osslsigncode verify -CAfile "$work/big.pem" -in "$work/signed/big.exe" >"$work/verify_big.log" 2>&1 ||
    { fail "the signature of big.exe is not accepted"; cat "$work/verify_big.log"; }
else
  fail "sign_package.sh big.exe"; cat "$work/sign_big.log"
fi

if osslsigncode verify -CAfile "$work/signed/splash.exe.cert.pem" -in "$work/signed/plain.exe" \
    >"$work/verify_other.log" 2>&1; then
  fail "another package's certificate vouches for plain.exe"
fi

# A certificate that is given is used, and no throw-away one is made.
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=given" \
  -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
  -keyout "$work/given.key" -out "$work/given.pem" >"$work/given.log" 2>&1 || fail "openssl req"
if SFX_SIGN_CERT="$work/given.pem" SFX_SIGN_KEY="$work/given.key" \
    "$sign" "$work/unsigned/plain.exe" "$work/given.exe" >"$work/sign_given.log" 2>&1; then
  [ ! -e "$work/given.exe.cert.pem" ] || fail "a throw-away certificate was made beside a given one"
  osslsigncode verify -CAfile "$work/given.pem" -in "$work/given.exe" >"$work/verify_given.log" 2>&1 ||
    fail "the given certificate does not vouch for its signature"
else
  fail "sign_package.sh with a given certificate"; cat "$work/sign_given.log"
fi
# In place, when no output is named.
cp "$work/unsigned/plain.exe" "$work/inplace.exe"
"$sign" "$work/inplace.exe" >"$work/sign_inplace.log" 2>&1 &&
  osslsigncode verify -CAfile "$work/inplace.exe.cert.pem" -in "$work/inplace.exe" >/dev/null 2>&1 ||
  fail "signing in place"

# The archive is found right before the signature and its byte sum still
# matches; verify says the package is signed.
pack() {  # expected exit code, text expected in the output, sfxpack arguments...
  local code=$1 text=$2; shift 2
  "$runner" "$sfxpack" "$@" >"$work/pack.log" 2>&1
  local got=$?
  sed 's/^/  sfxpack: /' "$work/pack.log"
  [ "$got" = "$code" ] && grep -qF -- "$text" "$work/pack.log" || fail "sfxpack $* gave $got, expected $code and '$text'"
}
pack 0 "not signed" verify "$(win "$work/unsigned/plain.exe")"
pack 0 "starts: wizstart.exe" list "$(win "$work/signed/plain.exe")"
for name in plain splash splash_qx big; do
  pack 0 "signed: certificate table" verify "$(win "$work/signed/$name.exe")"
done

# Another package hidden inside the certificate table, with the directory
# entry's size and the certificate's own length grown to cover it: the
# signature still checks, but the reader never looks there.
python3 - "$work/signed/plain.exe" "$work/unsigned/splash_qx.exe" "$work/hidden.exe" <<'PY'
import struct, sys
signed = bytearray(open(sys.argv[1], 'rb').read())
extra = open(sys.argv[2], 'rb').read()
extra += b'\0' * (-len(extra) % 8)
optional = struct.unpack_from('<I', signed, 0x3C)[0] + 24
entry = optional + (144 if signed[optional + 1] == 2 else 128)
offset, size = struct.unpack_from('<II', signed, entry)
struct.pack_into('<I', signed, entry + 4, size + len(extra))
length = struct.unpack_from('<I', signed, offset)[0]
struct.pack_into('<I', signed, offset, length + len(extra))
open(sys.argv[3], 'wb').write(bytes(signed) + extra)
PY
if osslsigncode verify -CAfile "$work/signed/plain.exe.cert.pem" -in "$work/hidden.exe" >"$work/verify_hidden.log" 2>&1; then
  echo "hidden.exe: the signature still checks with the hidden archive"
fi
pack 0 "E2eSigned1.10" list "$(win "$work/hidden.exe")"
grep -qF "setup.QX" "$work/pack.log" && fail "the archive hidden in the certificate table was read"
cp "$work/hidden.exe" "$work/signed/hidden.exe"

# The stub's view: every signed package checks itself and runs.
SFX_SIGNED_PACKAGES=$(win "$work/signed") "$runner" "$e2e" --gtest_filter='SignedPackageTest.*' \
  >"$work/gtest.log" 2>&1
code=$?
cat "$work/gtest.log"
[ "$code" = 0 ] && grep -qF "[  PASSED  ] 1 test" "$work/gtest.log" && ! grep -qF "SKIPPED" "$work/gtest.log" ||
  fail "SignedPackageTest (exit $code)"

if [ "$failed" -gt 0 ]; then
  echo "$failed check(s) failed"
  exit 1
fi
echo "signing: all checks passed"
