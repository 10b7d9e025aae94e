#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and starts the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLINDORIA_TESTS=OFF
# Only what the program needs before it opens: the program and the fonts, resource packages and
# templates it ships (the tools, fuzz drivers and benchmarks are built by their own scripts).
# The target list is read whole first: "grep -q" stops reading at its first match, and under
# pipefail the writer's broken pipe would then count as "no such target".
all_targets=$(ninja -C "$build" -t targets all)
targets=()
for target in plindoria shipped_fonts shipped_resources shipped_templates; do
  if grep -q "^$target:" <<<"$all_targets"; then targets+=(--target "$target"); fi
done
cmake --build "$build" -j "$(nproc)" "${targets[@]}"
if [ -x "$build/plindoria" ]; then
  exec "$build/plindoria" "$@"
fi
echo "Built in $build; the program's window is not built (configure found no Qt)."
