#!/usr/bin/env bash
# Checks that every engine header says how it may be used from several threads: each .h file of
# the engine folders (PLINDORIA_ENGINE_ORDER in CMakeLists.txt, with their sub-folders) holds a
# line with "Thread safety:" (CONTRIBUTING.md, "Code conventions"). The ui/ sub-folders are the Qt
# layer and are not checked.
# Usage: scripts/check-headers.sh [root]   (root defaults to the repository this script is in)
# Prints each header without the line and exits with 1 when there is one (2 when root holds no
# engine folder).
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
root=$(cd "$root" && pwd)
cd "$root"

order=$(sed -nE 's/^set\(PLINDORIA_ENGINE_ORDER (.*)\)$/\1/p' CMakeLists.txt 2>/dev/null || true)
# A sub-folder layer (app/document) is checked with its top folder.
folders=()
for dir in $order; do
  top=${dir%%/*}
  [[ -d $top && " ${folders[*]-} " != *" $top "* ]] && folders+=("$top")
done
((${#folders[@]})) || { echo "check-headers: no engine folder under $root" >&2; exit 2; }

missing=$(find "${folders[@]}" -type f -name '*.h' -not -path '*/ui/*' -print0 | sort -z |
  { xargs -0 -r grep -L -F 'Thread safety:' || [[ $? == 1 || $? == 123 ]]; })
if [[ -n $missing ]]; then
  while IFS= read -r file; do
    echo "$file: no \"Thread safety:\" line (say whether its const functions may run on several threads at once)"
  done <<<"$missing"
  exit 1
fi
