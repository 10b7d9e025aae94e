#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them: scripts/bench.sh [bench_name] [benchmark flags]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLINDORIA_TESTS=OFF
cmake --build "$build" -j "$(nproc)"
if [ $# -gt 0 ]; then
  name=$1; shift
  exec "$build/bench/$name" "$@"
fi
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] && "$b"
done
