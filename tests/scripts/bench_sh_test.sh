#!/usr/bin/env bash
# scripts/bench.sh runs every benchmark program of the build folder and ends with success when all of
# them succeed, although the folder also holds each program's generated main (bench_<name>_main.cpp),
# which sorts last; a benchmark that fails makes it fail. Run on a copy of the script in a scratch
# tree whose package install and CMake are stand-ins and whose build folder holds stand-in programs.
# Usage: bench_sh_test.sh SOURCE_DIR
set -uo pipefail
root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
failures=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

mkdir -p "$scratch/tree/scripts" "$scratch/stubs" "$scratch/tree/build/release/bench/CMakeFiles"
cp "$root/scripts/bench.sh" "$scratch/tree/scripts/bench.sh"
printf '#!/usr/bin/env bash\nexit 0\n' >"$scratch/tree/scripts/install-deps.sh"
printf '#!/usr/bin/env bash\nexit 0\n' >"$scratch/stubs/cmake"
chmod +x "$scratch/stubs/cmake"
bench="$scratch/tree/build/release/bench"
ran="$scratch/ran"

# A stand-in benchmark: notes its name, then exits with the given status.
program() {
  printf '#!/usr/bin/env bash\necho %s >>"%s"\nexit %s\n' "$1" "$ran" "$2" >"$bench/$1"
  chmod +x "$bench/$1"
  echo 'int main() {}' >"$bench/$1_main.cpp"
}

run() {
  : >"$ran"
  PATH="$scratch/stubs:$PATH" bash "$scratch/tree/scripts/bench.sh" "$@" >"$scratch/out" 2>&1
}

program bench_alpha 0
program bench_beta 0
run
status=$?
if [ "$status" -ne 0 ]; then
  echo "FAIL: every benchmark succeeded, yet bench.sh ended with $status:"; cat "$scratch/out"
  failures=$((failures + 1))
fi
if [ "$(tr '\n' ' ' <"$ran")" != "bench_alpha bench_beta " ]; then
  echo "FAIL: the programs run were '$(tr '\n' ' ' <"$ran")', expected 'bench_alpha bench_beta '"
  failures=$((failures + 1))
fi

# One named benchmark.
run bench_beta
status=$?
if [ "$status" -ne 0 ] || [ "$(cat "$ran")" != bench_beta ]; then
  echo "FAIL: 'bench.sh bench_beta' ended with $status after running '$(cat "$ran")'"
  failures=$((failures + 1))
fi

# A failing benchmark fails the run.
program bench_alpha 3
run
status=$?
if [ "$status" -eq 0 ]; then
  echo "FAIL: bench_alpha failed, yet bench.sh ended with success"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "bench.sh: all cases pass"
exit $((failures > 0))
