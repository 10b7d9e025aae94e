#!/usr/bin/env bash
# A folder's test program holds no code of a later engine folder: no global symbol defined in a
# later folder's library (pl_<folder>.a) is defined in the program.
# Usage: link_scope_test.sh ORDER LIBS CHECKS CONTROL
#   ORDER    the engine folders in layer order, space-separated
#   LIBS     folder=path/to/libpl_folder.a ..., space-separated (folders without code are left out)
#   CHECKS   program=folder ..., each program checked against the folders after its folder
#   CONTROL  program=folder: a program that does hold code of a folder after the one named, so the
#            check is seen to find such code
set -uo pipefail
read -r -a order <<<"$1"
read -r -a libs <<<"$2"
read -r -a checks <<<"$3"
control=$4
failures=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

declare -A archive
for entry in "${libs[@]}"; do archive[${entry%%=*}]=${entry#*=}; done

# Strong global symbols (code and data, not weak or inline ones) each library defines.
for folder in "${!archive[@]}"; do
  nm --defined-only --extern-only "${archive[$folder]}" 2>/dev/null |
    awk 'NF == 3 && $2 ~ /^[TDBR]$/ { print $3 }' | sort -u >"$scratch/$folder.syms"
done

# The later folders' symbols that a program defines, as "symbol (folder)" lines.
later_symbols_in() {
  local program=$1 folder=$2 later=0
  nm --defined-only --extern-only "$program" | awk 'NF == 3 && $2 ~ /^[TDBR]$/ { print $3 }' |
    sort -u >"$scratch/program.syms"
  for f in "${order[@]}"; do
    if ((later)) && [[ -f $scratch/$f.syms ]]; then
      comm -12 "$scratch/program.syms" "$scratch/$f.syms" | sed "s/\$/ ($f)/"
    fi
    [[ $f == "$folder" ]] && later=1
  done
}

for entry in "${checks[@]}"; do
  program=${entry%%=*} folder=${entry#*=}
  if [[ ! -f $program ]]; then echo "FAIL: no program $program"; failures=$((failures + 1)); continue; fi
  found=$(later_symbols_in "$program" "$folder")
  if [[ -n $found ]]; then
    echo "FAIL: $(basename "$program") holds $(wc -l <<<"$found") symbol(s) of folders after $folder/, e.g.:"
    head -n 5 <<<"$found"
    failures=$((failures + 1))
  else
    echo "ok: $(basename "$program") holds nothing of the folders after $folder/"
  fi
done

# The control: the check finds code it should.
program=${control%%=*} folder=${control#*=}
if [[ -z $(later_symbols_in "$program" "$folder") ]]; then
  echo "FAIL: the control $(basename "$program") shows no symbol after $folder/: the check sees nothing"
  failures=$((failures + 1))
fi

((failures == 0)) || { echo "$failures failure(s)"; exit 1; }
