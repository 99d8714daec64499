#!/usr/bin/env bash
# Builds the program and starts Pendrix on a sample document. Without a display
# it starts a virtual one (Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
bin=build/release/bin
sample=""
for f in "$bin/data/Demo/счет.tif" "$bin"/data/Demo/*.tif; do
  [ -f "$f" ] && { sample="$f"; break; }
done
args=()
[ -n "$sample" ] && args=("1" "$sample")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$bin/pendrix" "${args[@]}"
fi
exec "$bin/pendrix" "${args[@]}"
