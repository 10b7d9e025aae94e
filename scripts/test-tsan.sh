#!/usr/bin/env bash
# Builds the template chooser's tests with ThreadSanitizer in a build of their own and runs them:
# opening, switching and closing the chooser while its worker draws must show no race. Only that
# test program is built (tests_template_worker: the chooser and its tests over the engine folders
# they need, without the rest of the user interface), so the run stays short.
# PLINDORIA_JOBS caps the build's parallel jobs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/tsan"
jobs=${PLINDORIA_JOBS:-$(nproc)}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DPLINDORIA_TSAN=ON -DPLINDORIA_BENCH=OFF -DPLINDORIA_WERROR=ON
cmake --build "$build" -j "$jobs" --target tests_template_worker
# Memory freed or copied by the uninstrumented Qt libraries themselves is not tracked (their
# locking is invisible to the checker); every access our code makes still is.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=$root/tests/support/tsan_qt.supp}
export QT_QPA_PLATFORM=offscreen
# The look test is left to the sanitized suite: saving its screenshot starts Qt's own image
# threads, whose synchronisation inside the uninstrumented Qt libraries ThreadSanitizer cannot see.
"$build/tests/tests_template_worker" --gtest_filter='TemplateChooser*:-TemplateChooser.LabelsLookAsDrawn'
