#!/usr/bin/env bash
# Builds the program and starts Pendrix. Started without a document, it opens
# one of the sample documents of the user's data folder in turn (sample
# documents are never deleted; a document named on the command line counts as
# printed and is deleted when the window closes). Without a display it starts
# a virtual one (Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
bin=build/release/bin
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # Nobody can answer the virtual printer question on a virtual display.
  export PENDRIX_SKIP_PRINTER_CHECK=1
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$bin/pendrix" "$@"
fi
exec "$bin/pendrix" "$@"
