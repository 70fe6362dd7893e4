#!/usr/bin/env bash
# Configures and builds the three configurations: native Linux (engine, tests,
# tools, benchmarks), Windows x86_64 (everything, tests run under Wine) and
# Windows i686 (programs and tools, compiled and linked only).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
jobs=$(nproc)

# A compiler cache, when installed, keyed on paths relative to the checkout so
# that other clones and work trees of the repository share its entries.
launcher=()
if command -v ccache >/dev/null; then
  cache="env;CCACHE_BASEDIR=$root;CCACHE_NOHASHDIR=1;ccache"
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER="$cache" -DCMAKE_CXX_COMPILER_LAUNCHER="$cache")
fi

configure() {  # folder, extra cmake arguments...
  local dir="$build/$1"; shift
  [ -f "$dir/CMakeCache.txt" ] || cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "$@" >"$build/logs/cmake-$(basename "$dir").log"
}
mkdir -p "$build/logs"
configure native
configure win64 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake"
configure win32 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DSFX_TESTS=OFF -DSFX_BENCH=OFF
for config in native win64 win32; do
  echo "== building $config"
  cmake --build "$build/$config" -j "$jobs"
done
