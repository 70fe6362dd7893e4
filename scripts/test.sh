#!/usr/bin/env bash
# Runs every test: installs what is missing, builds the three configurations,
# runs the native tests, the Windows tests under Wine (headless X display,
# private prefix under build/) and the reader's fuzzer for a bounded time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install_deps.sh
scripts/build.sh

status=0
echo "== processor of the stub each builder carries"
python3 scripts/check_stub_machine.py build/win64/builder/sfxbuild.exe amd64 || status=1
python3 scripts/check_stub_machine.py build/win32/builder/sfxbuild.exe i386 || status=1
echo "== stub size: every package starts with it"
# 240 KiB: switches for unattended runs, work by handle and the memory budget
# took the stub past its former 200 KiB; this keeps further growth in sight.
stub_limit=245760
for arch in win64 win32; do
  size=$(stat -c %s build/$arch/stub/sfxstub.exe)
  echo "build/$arch/stub/sfxstub.exe: $size bytes (limit $stub_limit)"
  [ "$size" -le $stub_limit ] || { echo "the $arch stub is larger than $stub_limit bytes"; status=1; }
done
echo "== GDI+ loaded from the system folder only, never imported"
for arch in win64 win32; do
  python3 scripts/check_no_import.py gdiplus.dll build/$arch/builder/sfxbuild.exe \
    build/$arch/launcher/wizstart.exe || status=1
done

echo "== native tests"
(cd build/native && ctest --output-on-failure -j "$(nproc)") || status=1

echo "== Windows tests under Wine"
source scripts/wine_session.sh
trap wine_session_stop EXIT
wine_session_start
(cd build/win64 && ctest --output-on-failure -j 1) || status=1
wine_session_stop

if [ -x scripts/fuzz.sh ]; then
  echo "== fuzzing the package reader and the LZMA decoder"
  scripts/fuzz.sh || status=1
fi

if [ $status -eq 0 ]; then echo "ALL TESTS PASSED"; else echo "SOME TESTS FAILED"; fi
exit $status
