#!/usr/bin/env bash
# Runs the Qt layer's test programs on a real X server path: a virtual X display (xvfb-run -a)
# with the xcb platform, so the same pictures are compared and saved as under the offscreen one
# (their file names end in "_xcb").
#   scripts/screenshots.sh [TEST_PROGRAM...]
# Without arguments: every tests_*_ui program of build/test, or else of build/dev.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if ! command -v xvfb-run >/dev/null; then
  echo "screenshots.sh: xvfb-run is missing (Debian packages xvfb and xauth)" >&2
  exit 2
fi
programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then
  for build in "$root/build/test" "$root/build/dev"; do
    if compgen -G "$build/tests/tests_*_ui" >/dev/null; then
      programs=("$build"/tests/tests_*_ui)
      break
    fi
  done
fi
if [ ${#programs[@]} -eq 0 ]; then
  echo "screenshots.sh: no UI test programs built (run scripts/test.sh first)" >&2
  exit 2
fi
export QT_QPA_PLATFORM=xcb
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/support/lsan_qt.supp}
# The X keyboard library copies keymap names with strndup from buffers that hold no terminating
# NUL within the length it passes; the sanitizer's strndup check reports that system-library read
# as an overflow. Our code is still checked by every other interceptor.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_strndup=0"
status=0
for program in "${programs[@]}"; do
  echo "== $(basename "$program") under xcb"
  # A fixed screen size and depth: the pictures are compared pixel by pixel.
  xvfb-run -a -s "-screen 0 1280x1024x24" "$program" || status=1
done
exit $status
