#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number
# of seconds (default 60). Corpora are kept in build/fuzz/corpus/<target>.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
bash scripts/deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target $(ls fuzz/*.cpp | xargs -n1 basename | sed 's/\.cpp$//; s/^/fuzz_/')
for src in fuzz/*.cpp; do
  name=fuzz_$(basename "$src" .cpp)
  corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus"
  [ -d tests/data/good ] && [ "$name" != fuzz_text_tags ] && cp -n tests/data/good/* tests/data/bad/* "$corpus"/ 2>/dev/null || true
  [ -d "fuzz/seeds/$name" ] && cp -n "fuzz/seeds/$name"/* "$corpus"/ 2>/dev/null || true
  echo "=== $name ($seconds s) ==="
  build/fuzz/bin/$name -max_total_time="$seconds" -print_final_stats=1 "$corpus" 2>&1 | grep -E 'stat::number_of_executed_units|ERROR|SUMMARY' || true
done
