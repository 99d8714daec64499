#!/usr/bin/env bash
# Builds the benchmarks (release preset) and runs every one of them. Each
# prints our figure next to the reference tool's figure from the same run and
# the ratio. Pass benchmark names (without bench_) to run only those.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
names=("$@")
if ((${#names[@]} == 0)); then
  for src in bench/*.cpp; do names+=("$(basename "$src" .cpp)"); done
fi
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target "${names[@]/#/bench_}"
for name in "${names[@]}"; do
  echo "=== bench_$name ==="
  build/release/bin/bench_"$name"
done
