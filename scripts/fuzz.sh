#!/usr/bin/env bash
# Builds the package reader's fuzz target with clang (libFuzzer,
# AddressSanitizer, UndefinedBehaviorSanitizer) through the SFX_FUZZ CMake
# option and runs it for a bounded time on a seed corpus made by code.
# FUZZ_SECONDS sets the time (default 60).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/fuzz"
mkdir -p "$out/seeds" "$out/corpus"
if [ ! -f "$out/CMakeCache.txt" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSFX_FUZZ=ON -DSFX_TESTS=OFF -DSFX_BENCH=OFF >"$out/cmake.log" 2>&1 ||
    { cat "$out/cmake.log"; exit 1; }
fi
cmake --build "$out" --target reader_fuzzer make_seeds -j "$(nproc)" >"$out/build.log" 2>&1 ||
  { tail -n 40 "$out/build.log"; exit 1; }
"$out/tests/engine/fuzz/make_seeds" "$out/seeds"

seconds=${FUZZ_SECONDS:-60}
echo "fuzzing the reader for ${seconds}s"
(cd "$out" && tests/engine/fuzz/reader_fuzzer -max_total_time="$seconds" -max_len=16384 -timeout=10 \
   -rss_limit_mb=2048 -print_final_stats=1 corpus seeds >"$out/fuzz.log" 2>&1) || {
  tail -n 60 "$out/fuzz.log"
  echo "fuzzing found a failure (log: $out/fuzz.log)"
  exit 1
}
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/fuzz.log")
echo "executions: ${runs:-?} in ${seconds}s (about $(( ${runs:-0} / seconds )) per second)"
echo "fuzz: 1 passed, 0 failed"
