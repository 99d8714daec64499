#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number
# of seconds (default 60): `scripts/fuzz.sh [SECONDS] [TARGET...]` (all
# targets when none is named). Corpora are kept in build/fuzz/corpus/<target>
# and start from the test files, the shared real-world files and the seeds in
# fuzz/seeds; crash files go to build/fuzz/artifacts/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=($(ls fuzz/*.cpp | xargs -n1 basename | sed 's/\.cpp$//; s/^/fuzz_/'))
fi
bash scripts/deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target "${targets[@]}"
shared=../shared/testfiles
for name in "${targets[@]}"; do
  corpus=build/fuzz/corpus/$name
  artifacts=build/fuzz/artifacts/$name
  mkdir -p "$corpus" "$artifacts"
  if [ "$name" != fuzz_text_tags ]; then
    for d in tests/data/good tests/data/bad "$shared/good" "$shared/bad"; do
      [ -d "$d" ] && find "$d" -maxdepth 1 -type f ! -name '*.md' -exec cp -n {} "$corpus"/ \; || true
    done
  fi
  [ -d "fuzz/seeds/$name" ] && cp -n "fuzz/seeds/$name"/* "$corpus"/ 2>/dev/null || true
  echo "=== $name ($seconds s) ==="
  LSAN_OPTIONS=suppressions=$PWD/fuzz/lsan.supp build/fuzz/bin/$name -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$corpus" 2>&1 | grep -E 'stat::number_of_executed_units|stat::new_units_added|ERROR|SUMMARY' || true
done
