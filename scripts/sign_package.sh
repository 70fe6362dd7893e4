#!/usr/bin/env bash
# Signs a package (or any Windows program) with an Authenticode signature.
#
# usage: sign_package.sh PACKAGE [OUT]
#
#   OUT defaults to PACKAGE itself (signed in place).
#   SFX_SIGN_CERT, SFX_SIGN_KEY   PEM certificate and private key to sign with;
#   SFX_SIGN_PASS                 the key's password, if it has one.
#   Without a certificate a throw-away one is made: self-signed, valid for one
#   day, for code signing only. Its certificate is kept as OUT.cert.pem, so
#   that the signature can be checked with
#     osslsigncode verify -CAfile OUT.cert.pem -in OUT
#   and its key is deleted.
#
# Needs openssl and osslsigncode (scripts/install_deps.sh installs both).
#
# The signature goes after the end of the file (with up to 7 zero bytes of
# alignment), as a certificate table that the program header names. The
# package's reader looks for its archive right before that table, so a
# signature of any size works, and its byte sum counts the two header fields
# that signing rewrites (CheckSum, certificate-table entry) as zero, so a
# signed package, splash or not, still checks itself.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 PACKAGE [OUT]" >&2
  exit 2
fi
package=$1
out=${2:-$1}
if [ ! -f "$package" ]; then
  echo "$0: no such file: $package" >&2
  exit 3
fi
for tool in openssl osslsigncode; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is missing (scripts/install_deps.sh)" >&2; exit 4; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cert=${SFX_SIGN_CERT:-}
key=${SFX_SIGN_KEY:-}
if [ -z "$cert" ] || [ -z "$key" ]; then
  cert="$out.cert.pem"
  key="$work/key.pem"
  openssl req -x509 -newkey rsa:2048 -nodes -days 1 -sha256 \
    -subj "/CN=Corvanta test signing $(date +%s)" \
    -addext "basicConstraints=critical,CA:FALSE" \
    -addext "keyUsage=critical,digitalSignature" \
    -addext "extendedKeyUsage=critical,codeSigning" \
    -keyout "$key" -out "$cert" >"$work/openssl.log" 2>&1 ||
    { cat "$work/openssl.log" >&2; exit 5; }
  echo "throw-away certificate: $cert"
fi

pass_args=()
if [ -n "${SFX_SIGN_PASS:-}" ]; then pass_args=(-pass "$SFX_SIGN_PASS"); fi
# osslsigncode will not overwrite its input: sign into a temporary file.
osslsigncode sign -certs "$cert" -key "$key" "${pass_args[@]}" -h sha256 \
  -n "$(basename "$package")" -in "$package" -out "$work/signed" >"$work/sign.log" 2>&1 ||
  { cat "$work/sign.log" >&2; exit 6; }

added=$(( $(stat -c %s "$work/signed") - $(stat -c %s "$package") ))
chmod --reference="$package" "$work/signed"
mv -f "$work/signed" "$out"
echo "signed: $out (+$added bytes)"
