#!/usr/bin/env bash
# Signing packages the way a release engineer does, end to end: sfxbuild
# builds three packages (without splash; with splash; with splash and a
# "setup.QX" entry), scripts/sign_package.sh signs them with a throw-away
# certificate, osslsigncode accepts the signatures, sfxpack shows what the
# signature does to the byte sum, and e2e_tests runs the signed packages
# under Wine (SignedPackageTest) to show what the stub makes of them.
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
win() { winepath -w "$1" 2>/dev/null; }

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

# What the signature does to the archive: still found and listed, but its
# byte sum no longer matches (the header fields it covers were rewritten).
pack() {  # expected exit code, text expected in the output, sfxpack arguments...
  local code=$1 text=$2; shift 2
  "$runner" "$sfxpack" "$@" >"$work/pack.log" 2>&1
  local got=$?
  sed 's/^/  sfxpack: /' "$work/pack.log"
  [ "$got" = "$code" ] && grep -qF -- "$text" "$work/pack.log" || fail "sfxpack $* gave $got, expected $code and '$text'"
}
pack 0 "sound" verify "$(win "$work/unsigned/plain.exe")"
pack 0 "starts: wizstart.exe" list "$(win "$work/signed/plain.exe")"
pack 4 "checksum mismatch" verify "$(win "$work/signed/plain.exe")"
pack 4 "checksum mismatch" verify "$(win "$work/signed/splash_qx.exe")"

# The stub's view: runs, message 20, runs.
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
