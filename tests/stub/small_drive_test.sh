#!/usr/bin/env bash
# Runs UnattendedRunTest.OnASmallDrive with a small drive: a 4 MiB tmpfs with
# room for 40 files, which Wine sees as a drive letter of its own (given to
# the test in SFX_SMALL_DRIVE, its temporary folder at <drive>\tmp).
# Mounting needs root: skipped (77) without it.
#
# usage: small_drive_test.sh RUNNER STUB_RUN_TESTS
#   RUNNER runs a Windows program (scripts/wine_run.sh) in the Wine session of
#   scripts/wine_session.sh.
set -uo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 RUNNER STUB_RUN_TESTS" >&2
  exit 2
fi
runner=$1 tests=$2
: "${WINEPREFIX:?run in the Wine session of scripts/wine_session.sh}"
work=$(mktemp -d /tmp/sfxsmall.XXXXXX)
link=""
cleanup() {
  [ -n "$link" ] && rm -f "$link"
  umount "$work/drive" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/drive"
if ! mount -t tmpfs -o size=4m,nr_inodes=40 sfxsmall "$work/drive" 2>"$work/mount.log"; then
  echo "cannot mount a small drive here: $(cat "$work/mount.log")"
  exit 77
fi
mkdir "$work/drive/tmp"
for letter in q r s t u v w x y; do
  if [ ! -e "$WINEPREFIX/dosdevices/$letter:" ]; then
    link="$WINEPREFIX/dosdevices/$letter:"
    ln -s "$work/drive" "$link"
    break
  fi
done
[ -n "$link" ] || { echo "no free drive letter"; exit 1; }
SFX_SMALL_DRIVE="${letter^^}:" "$runner" "$tests" --gtest_filter=UnattendedRunTest.OnASmallDrive \
  >"$work/test.log" 2>&1
rc=$?
cat "$work/test.log"
# The test skips itself without the drive: here that is a failure.
if grep -q '^\[  SKIPPED \]' "$work/test.log"; then exit 1; fi
exit $rc
