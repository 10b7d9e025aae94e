#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and starts the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLINDORIA_TESTS=OFF
cmake --build "$build" -j "$(nproc)"
if [ -x "$build/plindoria" ]; then
  exec "$build/plindoria" "$@"
fi
echo "Built the engine libraries and benchmarks in $build; the program's window is not built yet."
