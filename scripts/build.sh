#!/usr/bin/env bash
# Configures and builds the three configurations: native Linux (engine, tests,
# tools, benchmarks), Windows x86_64 (everything, tests run under Wine) and
# Windows i686 (programs and tools, compiled and linked only).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
jobs=$(nproc)

configure() {  # folder, extra cmake arguments...
  local dir="$build/$1"; shift
  [ -f "$dir/CMakeCache.txt" ] || cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >"$build/logs/cmake-$(basename "$dir").log"
}
mkdir -p "$build/logs"
configure native
configure win64 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake"
configure win32 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DSFX_TESTS=OFF -DSFX_BENCH=OFF
for config in native win64 win32; do
  echo "== building $config"
  cmake --build "$build/$config" -j "$jobs"
done
