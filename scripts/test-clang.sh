#!/usr/bin/env bash
# Builds the engine with clang as well (Debian 12's clang 14: the test build is GCC's, and the two
# accept different code): every fuzz target in the configuration scripts/fuzz.sh builds (libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer, FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION), which
# together compile every engine folder; unoptimised and linked with lld, so that it stays short on
# a small CI machine. Then each target runs once over every input of its seed corpus
# (fuzz/corpus/<name>/): under clang's sanitizers, and at the smaller bounds the fuzz run draws at.
# A target that does not build, or stops on one of its seeds, fails the run.
# PLINDORIA_JOBS caps the build's parallel jobs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/clang"
jobs=${PLINDORIA_JOBS:-$(nproc)}
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O0 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O0 -g1 -DNDEBUG" \
  -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DPLINDORIA_FUZZ=ON -DPLINDORIA_SANITIZE=ON -DPLINDORIA_TESTS=OFF -DPLINDORIA_BENCH=OFF
cmake --build "$build" -j "$jobs"
logs="$build/seeds"
mkdir -p "$logs"
failed=()
for src in "$root"/fuzz/fuzz_*.cpp; do
  name=$(basename "$src" .cpp)
  name=${name#fuzz_}
  mapfile -t seeds < <(find "$root/fuzz/corpus/$name" -type f 2>/dev/null | sort)
  if [ ${#seeds[@]} -eq 0 ]; then
    echo "fuzz_$name: no seed corpus in fuzz/corpus/$name" >&2
    failed+=("$name")
    continue
  fi
  # Given files, libFuzzer runs each once and stops at the first that fails.
  if ! "$build/fuzz/fuzz_$name" "${seeds[@]}" >"$logs/$name.log" 2>&1; then
    tail -n 40 "$logs/$name.log" >&2
    echo "fuzz_$name stops on its seed corpus (the whole output: $logs/$name.log)" >&2
    failed+=("$name")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "clang build: fuzz targets failing: ${failed[*]}" >&2
  exit 1
fi
echo "clang build: every fuzz target ran its seed corpus"
