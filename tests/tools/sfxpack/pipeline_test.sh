#!/usr/bin/env bash
# Runs the README's build-sign-verify block as it stands, with sfxpack on the
# PATH, a real stub, a throw-away code-signing certificate and a list given on
# standard input; then checks what the block left: the digest file matches,
# the signed package verifies as sound, signed and with a splash.
#
# usage: pipeline_test.sh SFXPACK README SPLASH_GIF STUBS
#   STUBS: sfxstub.exe paths separated by colons; the first that exists is
#   used, and the test is skipped (exit 77) when none exists.
set -uo pipefail
if [ $# -ne 4 ]; then
  echo "usage: $0 SFXPACK README SPLASH_GIF STUBS" >&2
  exit 2
fi
sfxpack=$1 readme=$2 splash=$3
stub=
IFS=: read -ra stubs <<<"$4"
for candidate in "${stubs[@]}"; do [ -f "$candidate" ] && { stub=$candidate; break; }; done
if [ -z "$stub" ]; then
  echo "no stub built (build the Windows configurations first)"
  exit 77
fi
work=$(mktemp -d /tmp/sfxpipeline.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The first sh block after the README's pipeline marker.
awk '/<!-- pipeline -->/ { marked = 1; next } marked && /^```sh/ { inside = 1; next }
     inside && /^```/ { exit } inside { print }' "$readme" >"$work/pipeline.sh"
if ! grep -q 'sfxpack build' "$work/pipeline.sh"; then
  echo "FAIL: no pipeline block in $readme"; exit 1
fi

mkdir -p "$work/bin" "$work/src"
ln -s "$(cd "$(dirname "$sfxpack")" && pwd)/$(basename "$sfxpack")" "$work/bin/sfxpack"
cp "$stub" "$work/sfxstub.exe"
cp "$splash" "$work/splash.gif"
printf 'MZ setup program' >"$work/src/setup.exe"
head -c 50000 /dev/urandom >"$work/src/data.bin"
printf 'filepath=%s\r\nfilepathroot=%s\r\nfilepath=%s\r\nfilepathroot=%s\r\n' \
  "$work/src/setup.exe" "$work/src" "$work/src/data.bin" "$work/src" >"$work/list.txt"
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -sha256 -subj "/CN=pipeline test" \
  -addext "basicConstraints=critical,CA:FALSE" -addext "keyUsage=critical,digitalSignature" \
  -addext "extendedKeyUsage=critical,codeSigning" \
  -keyout "$work/key.pem" -out "$work/cert.pem" >"$work/openssl.log" 2>&1 ||
  { echo "FAIL: openssl"; cat "$work/openssl.log"; exit 1; }

if ! (cd "$work" && PATH="$work/bin:$PATH" bash -euo pipefail pipeline.sh) >"$work/run.log" 2>&1; then
  echo "FAIL: the README's pipeline block"; cat "$work/pipeline.sh" "$work/run.log"; exit 1
fi
if ! python3 -c "import json,sys; d=json.load(open(sys.argv[1])); sys.exit(0 if d['verdict'] == 'sound' and d['signed'] and d['splash'] and d['setupEntry']['name'] == 'setup.exe' else 1)" \
     "$work/verify.json"; then
  echo "FAIL: verify.json"; cat "$work/verify.json"; exit 1
fi
echo "README pipeline: built, digest checked, signed, verified"
