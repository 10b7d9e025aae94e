#!/usr/bin/env bash
# Builds a fuzz target with clang's libFuzzer (Debian 12's clang 14) and runs it.
#   scripts/fuzz.sh <name> [seconds]     e.g. scripts/fuzz.sh library 60
# PLINDORIA_JOBS caps the build's parallel jobs (default: every processor).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
name=${1:?fuzz target name}
seconds=${2:-60}
[ -f "$root/fuzz/fuzz_$name.cpp" ] || { echo "no fuzz target '$name' (fuzz/fuzz_$name.cpp)" >&2; exit 2; }
# The build's libraries, the compiler and its libFuzzer and sanitizer runtimes.
bash "$root/scripts/install-deps.sh"
build="$root/build/fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPLINDORIA_FUZZ=ON -DPLINDORIA_SANITIZE=ON -DPLINDORIA_TESTS=OFF -DPLINDORIA_BENCH=OFF
cmake --build "$build" -j "${PLINDORIA_JOBS:-$(nproc)}" --target "fuzz_$name"
work="$build/corpus-$name"
mkdir -p "$work"
seeds=("$root/fuzz/corpus/$name")
# The SWF reader also starts from the shared corpus of real movies when it is there.
if [ "$name" = swf ] && [ -d "$root/../shared/corpus/swf" ]; then seeds+=("$root/../shared/corpus/swf"); fi
"$build/fuzz/fuzz_$name" -max_total_time="$seconds" -rss_limit_mb=2048 "$work" "${seeds[@]}"
