#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs every test. Any failure or sanitizer report fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# The layer order first: an upward include fails the run before anything is built; so does
# process-wide state not on scripts/process-wide.txt.
bash "$root/scripts/check-layers.sh" "$root"
bash "$root/scripts/check-state.sh" "$root"
# Every engine header says how it may be used from several threads.
bash "$root/scripts/check-headers.sh" "$root"
bash "$root/scripts/install-deps.sh"
build="$root/build/test"
jobs=$(nproc)
# -Og with line tables only: sanitizer reports keep file and line, and the instrumented build takes
# about two thirds of the time of -O1 (half of it for the test programs) on a small CI machine.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-Og -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-Og -g1 -DNDEBUG" \
  -DPLINDORIA_SANITIZE=ON -DPLINDORIA_WERROR=ON
cmake --build "$build" -j "$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
# The print-option test reads numbers under a German locale (decimal comma) when one is installed.
if command -v localedef >/dev/null && ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  localedef -i de_DE -f UTF-8 de_DE.UTF-8 2>/dev/null || true
fi
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 600
# The template chooser's worker under ThreadSanitizer, in a build of its own.
bash "$root/scripts/test-tsan.sh"
# The engine built with clang too, as the fuzz targets, each run over its seed corpus.
bash "$root/scripts/test-clang.sh"
