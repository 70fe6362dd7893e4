#!/usr/bin/env bash
# Builds the package reader's fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it for a bounded time on a seed corpus
# made by code. FUZZ_SECONDS sets the time (default 60).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/fuzz"
mkdir -p "$out/seeds" "$out/corpus"
cxx=clang++-14
flags=(-std=c++17 -O1 -g -I"$root" -fno-sanitize-recover=undefined)
engine=("$root"/common/text.cpp "$root"/common/folder_chain.cpp "$root"/common/file_layer_posix.cpp
        "$root"/engine/package_format.cpp "$root"/engine/archive_reader.cpp "$root"/engine/archive_writer.cpp)

"$cxx" "${flags[@]}" -fsanitize=fuzzer,address,undefined "${engine[@]}" \
  "$root"/tests/fuzz/reader_fuzzer.cpp -lz -o "$out/reader_fuzzer"
"$cxx" "${flags[@]}" "$root"/tests/fuzz/make_seeds.cpp "$root"/tests/test_support.cpp \
  "$root"/common/text.cpp "$root"/common/folder_chain.cpp "$root"/common/file_layer_posix.cpp \
  -lz -o "$out/make_seeds"
"$out/make_seeds" "$out/seeds"

seconds=${FUZZ_SECONDS:-60}
echo "fuzzing the reader for ${seconds}s"
(cd "$out" && ./reader_fuzzer -max_total_time="$seconds" -max_len=16384 -timeout=10 \
   -print_final_stats=1 corpus seeds >"$out/fuzz.log" 2>&1) || {
  tail -n 60 "$out/fuzz.log"
  echo "fuzzing found a failure (log: $out/fuzz.log)"
  exit 1
}
grep -E '^stat::number_of_executed_units|^Done' "$out/fuzz.log" || tail -n 3 "$out/fuzz.log"
echo "fuzz: 1 passed, 0 failed"
