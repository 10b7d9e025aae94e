#!/usr/bin/env bash
# canvas/ (the engine folder and canvas/ui) names commands by the ids of app/base/command_ids.h,
# never by their numbers: a number there is not found when an id is renumbered or looked up.
# Checks the tree, then that a command id number planted in a scratch copy fails (naming the file
# and line) while numbers that are no command id and the ids' names pass.
# The ids of four digits and more are searched; the application looks (371 ... 381) are left out:
# three-digit numbers are everyday sizes and coordinates in drawing code, and the looks are the
# shell's commands.
set -uo pipefail
root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
failures=0

# Prints file:line: number for each command id number in <root>/canvas; status 1 when there is one.
check() {
  local tree=$1 ids
  ids=$(awk '/^enum CommandId/ { on = 1 } on && /^};/ { on = 0 }
             on && match($0, /=[[:space:]]*[0-9]+/) { n = substr($0, RSTART + 1, RLENGTH - 1) + 0; if (n >= 1000) print n }' \
          "$tree/app/base/command_ids.h" | sort -u)
  if [[ -z $ids ]]; then echo "no command ids read from $tree/app/base/command_ids.h"; return 2; fi
  local found
  found=$(cd "$tree" && find canvas -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z |
          xargs -0 -r grep -nowF -f <(printf '%s\n' "$ids") /dev/null)
  if [[ -n $found ]]; then
    echo "$found" | sed -E 's/^([^:]+:[0-9]+):(.*)$/\1: command id \2 by its number: use its name from app\/base\/command_ids.h/'
    return 1
  fi
  return 0
}

if ! out=$(check "$root" 2>&1); then
  echo "FAIL: the tree holds command id numbers in canvas/:"; echo "$out"; failures=$((failures + 1))
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/app/base" "$scratch/canvas/ui"
# The scratch header has one id more: the numbers come from the header, not from this script.
sed 's/^enum CommandId : int {$/&\n    ID_PLANTED_ONLY_HERE = 40001,/' "$root/app/base/command_ids.h" >"$scratch/app/base/command_ids.h"
printf '%s\n' '#include "app/base/command_ids.h"' >"$scratch/canvas/kept.cpp"

# file | line planted | expected (fail/pass) | what
cases=(
  'canvas/planted.cpp|    if (id == 32802) return;|fail|a command id compared by number'
  'canvas/ui/planted.cpp|    items.push_back({57634, 4724, {}});|fail|a command id in a menu table of canvas/ui'
  'canvas/planted.h|constexpr int kPlanted = 40001;|fail|an id the header alone has'
  'canvas/planted.cpp|    case ID_EDIT_DELETE: return true;|pass|the id by its name'
  'canvas/planted.cpp|constexpr int32_t kOne = 32768;  // 1.0 in 1/32768|pass|a number that is no command id'
  'canvas/planted.cpp|    const int64_t big = 132802;|pass|an id inside a longer number'
  'canvas/planted.cpp|    SetCursorId(380);|pass|a three-digit number'
)
for entry in "${cases[@]}"; do
  IFS='|' read -r file line expected what <<<"$entry"
  printf '%s\n' "$line" >"$scratch/$file"
  if out=$(check "$scratch" 2>&1); then got=pass; else got=fail; fi
  if [[ $got != "$expected" ]]; then
    echo "FAIL: $what ($file: $line): expected $expected, got $got"; echo "$out"
    failures=$((failures + 1))
  elif [[ $got == fail && $out != *"$file:1: command id"* ]]; then
    echo "FAIL: $what: the report does not name $file:1"; echo "$out"
    failures=$((failures + 1))
  fi
  rm -f "$scratch/$file"
done

if ((failures)); then
  echo "$failures case(s) failed"; exit 1
fi
echo "canvas command ids: the tree and all ${#cases[@]} planted cases behave"
