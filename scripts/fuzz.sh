#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) through the SFX_FUZZ CMake option and runs them
# for a bounded time on seed corpora made by code: the package reader for two
# thirds of the time, the LZMA entry decoder with the x86 filter for the rest.
# FUZZ_SECONDS sets the total time (default 60).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/fuzz"
mkdir -p "$out/seeds" "$out/corpus" "$out/lzma_seeds" "$out/lzma_corpus"
if [ ! -f "$out/CMakeCache.txt" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSFX_FUZZ=ON -DSFX_TESTS=OFF -DSFX_BENCH=OFF >"$out/cmake.log" 2>&1 ||
    { cat "$out/cmake.log"; exit 1; }
fi
cmake --build "$out" --target reader_fuzzer lzma_fuzzer make_seeds -j "$(nproc)" >"$out/build.log" 2>&1 ||
  { tail -n 40 "$out/build.log"; exit 1; }
"$out/tests/engine/fuzz/make_seeds" "$out/seeds" "$out/lzma_seeds"

# An input frees at most a few hundred KiB: a quarantine of 4 MiB still holds
# all of it, while the default 256 MiB makes every input touch fresh pages,
# which costs more than the input itself.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=4}

total=${FUZZ_SECONDS:-60}
reader_seconds=$(( total * 2 / 3 > 0 ? total * 2 / 3 : 1 ))
lzma_seconds=$(( total - reader_seconds > 0 ? total - reader_seconds : 1 ))
echo "load before fuzzing: $(cut -d' ' -f1-3 /proc/loadavg)"

fuzz() {  # target, seconds, corpus, seeds, what
  local log="$out/$1.log"
  echo "fuzzing $5 for $2s"
  (cd "$out" && "tests/engine/fuzz/$1" -max_total_time="$2" -max_len=16384 -timeout=10 \
     -rss_limit_mb=2048 -print_final_stats=1 "$3" "$4" >"$log" 2>&1) || {
    tail -n 60 "$log"
    echo "fuzzing found a failure (log: $log)"
    return 1
  }
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "$5: ${runs:-?} executions in $2s (about $(( ${runs:-0} / $2 )) per second)"
}
failed=0
fuzz reader_fuzzer "$reader_seconds" corpus seeds "the package reader" || failed=1
fuzz lzma_fuzzer "$lzma_seconds" lzma_corpus lzma_seeds "the LZMA decoder" || failed=1
if [ $failed -eq 0 ]; then echo "fuzz: 2 passed, 0 failed"; else echo "fuzz: failures"; exit 1; fi
