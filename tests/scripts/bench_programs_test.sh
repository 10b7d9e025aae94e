#!/usr/bin/env bash
# Every benchmark source (bench/bench_*.cpp but the shared main, bench/bench_main.cpp) was built into
# its program in this build, and no program was made of the shared main: a benchmark that no longer
# builds fails the build that CI runs, even though CI runs no benchmark.
# Usage: bench_programs_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir=$1
build_dir=$2
failures=0
count=0
for src in "$source_dir"/bench/bench_*.cpp; do
  name=$(basename "$src" .cpp)
  [ "$name" = bench_main ] && continue
  count=$((count + 1))
  if [ ! -x "$build_dir/bench/$name" ]; then
    echo "no program built for bench/$name.cpp (expected $build_dir/bench/$name)"
    failures=$((failures + 1))
  fi
done
if [ "$count" -eq 0 ]; then
  echo "no benchmark sources found under $source_dir/bench"
  failures=$((failures + 1))
fi
if [ -e "$build_dir/bench/bench_main" ]; then
  echo "the shared main bench/bench_main.cpp was built as a benchmark of its own"
  failures=$((failures + 1))
fi
if grep -q 'build bench/bench_main\b' "$build_dir/build.ninja" 2>/dev/null; then
  echo "the build has a target for the shared main bench/bench_main.cpp"
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] && echo "$count benchmark programs built"
exit $((failures > 0))
