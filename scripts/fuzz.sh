#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer and runs one of them.
#   scripts/fuzz.sh <name> [seconds]     e.g. scripts/fuzz.sh library 60
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
name=${1:?fuzz target name}
seconds=${2:-60}
build="$root/build/fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPLINDORIA_FUZZ=ON -DPLINDORIA_SANITIZE=ON -DPLINDORIA_TESTS=OFF -DPLINDORIA_BENCH=OFF
cmake --build "$build" -j "$(nproc)" --target "fuzz_$name"
work="$build/corpus-$name"
mkdir -p "$work"
seeds=("$root/fuzz/corpus/$name")
# The SWF reader also starts from the shared corpus of real movies when it is there.
if [ "$name" = swf ] && [ -d "$root/../shared/corpus/swf" ]; then seeds+=("$root/../shared/corpus/swf"); fi
"$build/fuzz/fuzz_$name" -max_total_time="$seconds" -rss_limit_mb=2048 "$work" "${seeds[@]}"
