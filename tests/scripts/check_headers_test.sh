#!/usr/bin/env bash
# scripts/check-headers.sh passes on the tree, and fails on an engine header without a
# "Thread safety:" line planted in a scratch copy of the engine folders (while headers of the ui/
# folders, sources and folders outside the engine pass without one).
set -uo pipefail
root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
script="$root/scripts/check-headers.sh"
failures=0

if ! out=$(bash "$script" "$root" 2>&1); then
  echo "FAIL: the tree itself does not pass:"; echo "$out"; failures=$((failures + 1))
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$root/CMakeLists.txt" "$scratch/"
for dir in $(sed -nE 's/^set\(PLINDORIA_ENGINE_ORDER (.*)\)$/\1/p' "$root/CMakeLists.txt"); do
  top=${dir%%/*}  # a sub-folder layer (app/document) comes with its top folder
  [[ -d "$root/$top" && ! -e "$scratch/$top" ]] && cp -r "$root/$top" "$scratch/$top"
done
if ! out=$(bash "$script" "$scratch" 2>&1); then
  echo "FAIL: the scratch copy does not pass:"; echo "$out"; failures=$((failures + 1))
fi

# file | its text (\n for a line break) | expected (fail/pass) | what
cases=(
  'model/planted.h|#pragma once\n// A value.|fail|an engine header without the line'
  'platform/planted.h|#pragma once|fail|the first folder of the order'
  'startup/planted.h|#pragma once|fail|the last folder of the order'
  'app/document/planted.h|#pragma once|fail|a sub-folder layer'
  'app/planted.h|#pragma once|fail|the union folder'
  'render/sub/planted.h|#pragma once|fail|a folder inside a layer'
  'model/planted.h|#pragma once\n// Thread\n// safety: constants only.|fail|the words broken over two lines'
  'model/planted.h|#pragma once\n// thread safety: constants only.|fail|the words in lower case'
  'model/planted.h|#pragma once\n// Thread safety: constants only.|pass|a header with the line'
  'geometry/planted.h|#pragma once\nclass A {};  // Thread safety: not thread-safe.|pass|the line after code'
  'model/planted.cpp|int x;|pass|a source file'
  'canvas/ui/planted.h|#pragma once|pass|a header of a ui/ folder'
  'platform/ui/planted.h|#pragma once|pass|a header of platform/ui'
  'app/ui/sub/planted.h|#pragma once|pass|a folder inside a ui/ folder'
  'tools/planted.h|#pragma once|pass|a folder outside the engine'
)
for entry in "${cases[@]}"; do
  IFS='|' read -r file text expected what <<<"$entry"
  mkdir -p "$scratch/$(dirname "$file")"
  printf '%b\n' "$text" >"$scratch/$file"
  if out=$(bash "$script" "$scratch" 2>&1); then got=pass; else got=fail; fi
  if [[ $got != "$expected" ]]; then
    echo "FAIL: $what ($file): expected $expected, got $got"; echo "$out"
    failures=$((failures + 1))
  elif [[ $got == fail && $out != "$file: "* ]]; then
    echo "FAIL: $what: the report does not name $file alone"; echo "$out"
    failures=$((failures + 1))
  fi
  rm -f "$scratch/$file"
done

# Without the build's layer order there is nothing to check against: an error, not a pass.
rm "$scratch/CMakeLists.txt"
if bash "$script" "$scratch" >/dev/null 2>&1; then
  echo "FAIL: a tree without CMakeLists.txt passes"; failures=$((failures + 1))
fi

if ((failures)); then
  echo "$failures case(s) failed"; exit 1
fi
echo "check-headers: all ${#cases[@]} planted cases and the tree behave"
