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
# The programs only: the build folder also holds each program's generated main (bench_<name>_main.cpp).
for b in "$build"/bench/bench_*; do
  if [ -f "$b" ] && [ -x "$b" ]; then
    "$b"
  fi
done
