#!/usr/bin/env bash
# Code names command ids and string ids by their names, never by their numbers: a number is not
# found when an id is renumbered or looked up, and a wrong one shows the wrong text in every
# language without a test seeing it.
# - Commands: canvas/ (the engine folder and canvas/ui) names commands by the ids of
#   app/base/command_ids.h. The ids of four digits and more are searched; the application looks
#   (371 ... 381) are left out: three-digit numbers are everyday sizes and coordinates in drawing
#   code, and the looks are the shell's commands.
# - Strings: res/strings.inc is the one table of string ids. Each id is listed once; a text that is
#   no command's string has a name there (PL_NAMED_STRING), each name once; the code of the program
#   (every folder but tests/, fuzz/, bench/ and tools/) names those ids by their names: no number of
#   four digits or more that is a named string id outside comments, and no kStr... constant
#   defined by a number.
# - Shown ids: a string id the program gives by its number where a text is shown or logged (a
#   message box, a formatted or looked-up string, an undo step's name) is listed in the table, so
#   that no box shows empty and no step is logged "[unnamed ...]". The places searched: the id
#   argument of ShowMessage, message, MessageBoxResF (its second), ErrorBoxWithLastError,
#   FormatStr, Str, RunBracketedEdit, ChangeWithMemo, TCommandGroupX and CCmdUpdateObj<...>, and
#   constants named k...Name or k...NameId; 0 names nothing.
# Checks the tree, then that ids and tables planted in a scratch copy fail (naming the file and
# line) while numbers that are no id and the ids' names pass.
set -uo pipefail
root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
failures=0

# The command ids: "<number> <name>" per line (ranges' items are command strings too).
command_ids() {
  awk '/^enum CommandId/ { on = 1 } on && /^};/ { on = 0 }
       on && match($0, /^[[:space:]]*[A-Z_0-9]+[[:space:]]*=[[:space:]]*[0-9]+/) {
         split(substr($0, RSTART, RLENGTH), kv, "="); gsub(/[[:space:]]/, "", kv[1]); print kv[2] + 0, kv[1] }' "$1"
}

# Prints file:line: number for each command id number in <tree>/canvas; status 1 when there is one.
check_commands() {
  local tree=$1 ids
  ids=$(command_ids "$tree/app/base/command_ids.h" | awk '$1 >= 1000 { print $1 }' | sort -u)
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

# Checks the string table and the program's code; prints each fault as file:line: what, status 1
# when there is one.
check_strings() {
  local tree=$1 table=res/strings.inc status=0
  [[ -f $tree/$table ]] || { echo "no string table $tree/$table"; return 2; }
  # The table: ids once, names once, an unnamed text only for a command's id or a range's item.
  local faults
  faults=$(awk -v table="$table" '
    NR == FNR { cmd[$1] = 1; name[$2] = $1; next }
    FNR == 1 {
      # A range FIRST ... LAST (or up to the next command id) holds its items.
      n = 0; for (c in cmd) sorted[++n] = c + 0
      for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (sorted[j] < sorted[i]) { t = sorted[i]; sorted[i] = sorted[j]; sorted[j] = t }
      for (k in name) if (k ~ /_FIRST$/) {
        first = name[k]; base = substr(k, 1, length(k) - 6)
        if ((base "_LAST") in name) last = name[base "_LAST"]
        else { last = first; for (i = 1; i <= n; ++i) if (sorted[i] > first) { last = sorted[i] - 1; break } }
        for (v = first; v <= last; ++v) cmd[v] = 1
      }
    }
    match($0, /^PL_(NAMED_)?STRING\([[:space:]]*[0-9]+/) {
      head = substr($0, RSTART, RLENGTH); sub(/^PL_(NAMED_)?STRING\([[:space:]]*/, "", head); id = head + 0
      if (id in seen) printf "%s:%d: string id %d listed twice (first on line %d)\n", table, FNR, id, seen[id]
      seen[id] = FNR
      if ($0 ~ /^PL_NAMED_STRING\(/) {
        rest = $0; sub(/^PL_NAMED_STRING\([[:space:]]*[0-9]+[[:space:]]*,[[:space:]]*/, "", rest)
        match(rest, /^[A-Za-z_][A-Za-z0-9_]*/); nm = substr(rest, RSTART, RLENGTH)
        if (nm == "") printf "%s:%d: string id %d without a name\n", table, FNR, id
        else if (nm in named) printf "%s:%d: %s names string ids %d and %d\n", table, FNR, nm, named[nm], id
        else named[nm] = id
      } else if (!(id in cmd)) {
        printf "%s:%d: string id %d is no command'"'"'s: name it with PL_NAMED_STRING\n", table, FNR, id
      }
    }' <(command_ids "$tree/app/base/command_ids.h") "$tree/$table")
  if [[ -n $faults ]]; then echo "$faults"; status=1; fi

  # The code: named ids of four digits and more by number, outside comments; kStr... = number.
  local ids found
  ids=$(grep -oE '^PL_NAMED_STRING\([[:space:]]*[0-9]+' "$tree/$table" | grep -oE '[0-9]+$' | awk '$1 >= 1000' | sort -u)
  found=$(cd "$tree" && find . \( -path ./tests -o -path ./fuzz -o -path ./bench -o -path ./tools -o -path ./res \
                                  -o -path './build*' -o -path ./.git \) -prune -o \
                              -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z |
          xargs -0 -r awk -v ids="$ids" '
            BEGIN { n = split(ids, list, "\n"); for (i = 1; i <= n; ++i) if (list[i] != "") id[list[i]] = 1 }
            {
              code = $0; sub(/\/\/.*$/, "", code)
              file = FILENAME; sub(/^\.\//, "", file)
              if (code ~ /(^|[^A-Za-z0-9_])kStr(ing)?[A-Z][A-Za-z0-9_]*[[:space:]]*=[[:space:]]*[0-9]/)
                printf "%s:%d: a string id constant defined by its number: use its name from res/strings.inc\n", file, FNR
              rest = code
              while (match(rest, /[0-9]+/)) {
                before = RSTART > 1 ? substr(rest, RSTART - 1, 1) : ""
                after = substr(rest, RSTART + RLENGTH, 1)
                num = substr(rest, RSTART, RLENGTH)
                if (before !~ /[A-Za-z0-9_.]/ && after !~ /[A-Za-z0-9_.]/ && (num in id))
                  printf "%s:%d: string id %s by its number: use its name from res/strings.inc\n", file, FNR, num
                rest = substr(rest, RSTART + RLENGTH)
              }
            }')
  if [[ -n $found ]]; then echo "$found"; status=1; fi
  return $status
}

# Prints file:line: number for each string id given by number that the table lacks; status 1 when
# there is one.
check_shown() {
  local tree=$1 table=res/strings.inc
  [[ -f $tree/$table ]] || { echo "no string table $tree/$table"; return 2; }
  local ids found
  ids=$(grep -oE '^PL_(NAMED_)?STRING\([[:space:]]*[0-9]+' "$tree/$table" | grep -oE '[0-9]+$' | sort -u)
  found=$(cd "$tree" && find . \( -path ./tests -o -path ./fuzz -o -path ./bench -o -path ./tools -o -path ./res \
                                  -o -path './build*' -o -path ./.git \) -prune -o \
                              -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z |
          xargs -0 -r awk -v ids="$ids" '
            BEGIN { n = split(ids, list, "\n"); for (i = 1; i <= n; ++i) if (list[i] != "") id[list[i] + 0] = 1 }
            function report(num) {
              if (num + 0 != 0 && !((num + 0) in id))
                printf "%s:%d: string id %d is shown by its number but the table has no text for it\n", file, FNR, num
            }
            {
              code = $0; sub(/\/\/.*$/, "", code)
              file = FILENAME; sub(/^\.\//, "", file)
              rest = code
              while (match(rest, /(ShowMessage|message|MessageBoxResF|ErrorBoxWithLastError|FormatStr|Str|RunBracketedEdit|ChangeWithMemo|TCommandGroupX>?|CCmdUpdateObj<[A-Za-z_:]*>)[[:space:]]*\(/)) {
                before = RSTART > 1 ? substr(rest, RSTART - 1, 1) : ""
                head = substr(rest, RSTART, RLENGTH)
                args = substr(rest, RSTART + RLENGTH)
                rest = args
                if (before ~ /[A-Za-z0-9_]/) continue
                if (head ~ /^MessageBoxResF/) { if (!sub(/^[^,()]*,/, "", args)) continue }
                if (match(args, /^[[:space:]]*[0-9]+u?[[:space:]]*[,)]/)) {
                  num = substr(args, RSTART, RLENGTH); gsub(/[^0-9]/, "", num); report(num)
                }
              }
              rest = code
              while (match(rest, /(^|[^A-Za-z0-9_])k[A-Za-z0-9_]*Name(Id)?[[:space:]]*=[[:space:]]*[0-9]+/)) {
                num = substr(rest, RSTART, RLENGTH); sub(/^.*=[[:space:]]*/, "", num); report(num)
                rest = substr(rest, RSTART + RLENGTH)
              }
            }')
  if [[ -n $found ]]; then echo "$found"; return 1; fi
  return 0
}

if ! out=$(check_shown "$root" 2>&1); then
  echo "FAIL: the tree shows string ids by number that have no text:"; echo "$out"; failures=$((failures + 1))
fi
if ! out=$(check_commands "$root" 2>&1); then
  echo "FAIL: the tree holds command id numbers in canvas/:"; echo "$out"; failures=$((failures + 1))
fi
if ! out=$(check_strings "$root" 2>&1); then
  echo "FAIL: the tree holds string ids by number or an unnamed or doubled id:"; echo "$out"; failures=$((failures + 1))
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/app/base" "$scratch/app/document" "$scratch/canvas/ui" "$scratch/editor" "$scratch/library/ui" \
         "$scratch/res" "$scratch/text/ui"
# The scratch header and table have one id more each: the numbers come from them, not from this script.
sed 's/^enum CommandId : int {$/&\n    ID_PLANTED_ONLY_HERE = 40001,/' "$root/app/base/command_ids.h" >"$scratch/app/base/command_ids.h"
printf '%s\n' 'PL_NAMED_STRING(4999, kStrPlantedOnlyHere, "Planted")' >>"$scratch/res/strings.inc.extra"
cat "$root/res/strings.inc" "$scratch/res/strings.inc.extra" >"$scratch/res/strings.inc"
rm "$scratch/res/strings.inc.extra"
cp "$scratch/res/strings.inc" "$scratch/strings.inc.kept"
printf '%s\n' '#include "app/base/command_ids.h"' >"$scratch/canvas/kept.cpp"

# check | file | line planted | expected (fail/pass) | what
cases=(
  'commands|canvas/planted.cpp|    if (id == 32802) return;|fail|a command id compared by number'
  'commands|canvas/ui/planted.cpp|    items.push_back({57634, kStrMenuCopy, {}});|fail|a command id in a menu table of canvas/ui'
  'commands|canvas/planted.h|constexpr int kPlanted = 40001;|fail|an id the header alone has'
  'commands|canvas/planted.cpp|    case ID_EDIT_DELETE: return true;|pass|the id by its name'
  'commands|canvas/planted.cpp|constexpr int32_t kOne = 32768;  // 1.0 in 1/32768|pass|a number that is no command id'
  'commands|canvas/planted.cpp|    const int64_t big = 132802;|pass|an id inside a longer number'
  'commands|canvas/planted.cpp|    SetCursorId(380);|pass|a three-digit number'
  'strings|text/ui/planted.cpp|    setWindowTitle(Str(4613));|fail|a string id by number'
  'strings|canvas/planted.cpp|        items = {{ID_EDIT_COPY, 4724, {}}};|fail|a string id in a menu table'
  'strings|text/ui/planted.cpp|constexpr int kStrPlanted = 220;  // "The font %s doesn'"'"'t exist."|fail|a local constant of a three-digit id'
  'strings|text/ui/planted.h|    label->setText(Str(4999));|fail|an id the table alone has'
  'strings|res/strings.inc|PL_NAMED_STRING(4613, kStrPlantedTwice, "Text Font")|fail|an id listed twice'
  'strings|res/strings.inc|PL_NAMED_STRING(4998, kStrTextFontTitle, "Text Font")|fail|a name given to two ids'
  'strings|res/strings.inc|PL_STRING(4997, "Planted")|fail|a text without a name that is no command'"'"'s'
  'strings|res/strings.inc|PL_STRING(40001, "Planted\nPlanted")|pass|a command'"'"'s string by its command id'
  'strings|text/ui/planted.cpp|    setWindowTitle(Str(kStrTextFontTitle));|pass|the id by its name'
  'strings|text/ui/planted.cpp|constexpr size_t kMaxRecentPathBytes = 4096;|pass|a number that is no string id'
  'strings|text/ui/planted.cpp|    // The items: strings 4700 to 4726.|pass|an id in a comment'
  'strings|text/ui/planted.cpp|    const int64_t big = 146130; const double d = 4613.5;|pass|an id inside a longer number'
  'shown|canvas/planted.cpp|        hooks_.message(207, std::string());|fail|a message box of an id without a text'
  'shown|app/document/planted.cpp|    host.ShowMessage(205, path, Icon::kWarning);|fail|a host message without a text'
  'shown|library/ui/planted.cpp|    MessageBoxResF(MB_YESNO, 207, name);|fail|the second argument of MessageBoxResF'
  'shown|editor/planted.h|    static constexpr std::uint32_t kNameId = 182;|fail|an undo name without a text'
  'shown|editor/planted.cpp|constexpr uint32_t kSendName = 182;|fail|a name constant without a text'
  'shown|editor/planted.cpp|    return ed->RunBracketedEdit(182, [&](TCommandGroup& edit) {|fail|a bracketed edit named without a text'
  'shown|canvas/planted.cpp|        hooks_.message(kStrIncorrectClipboardFormat, std::string());|pass|the id by its name'
  'shown|app/document/planted.cpp|    host.ShowMessage(198, path, Icon::kWarning);|pass|an id the table has'
  'shown|library/ui/planted.cpp|    text = FormatStr(kStrItemsFound, 207); QStr(207); resize(207);|pass|a number that is an argument, not an id'
  'shown|editor/planted.cpp|    // RunBracketedEdit(182, ...) in a comment; kNameId = 0 names nothing:|pass|a comment'
  'shown|editor/planted.h|    static constexpr std::uint32_t kNameId = 0;|pass|no name'
)
for entry in "${cases[@]}"; do
  IFS='|' read -r which file line expected what <<<"$entry"
  if [[ $file == res/strings.inc ]]; then
    cp "$scratch/strings.inc.kept" "$scratch/$file"
    printf '%s\n' "$line" >>"$scratch/$file"
    lineno=$(wc -l <"$scratch/$file")
  else
    printf '%s\n' "$line" >"$scratch/$file"
    lineno=1
  fi
  if out=$(check_$which "$scratch" 2>&1); then got=pass; else got=fail; fi
  if [[ $got != "$expected" ]]; then
    echo "FAIL: $what ($file: $line): expected $expected, got $got"; echo "$out"
    failures=$((failures + 1))
  elif [[ $got == fail && $out != *"$file:$lineno: "* ]]; then
    echo "FAIL: $what: the report does not name $file:$lineno"; echo "$out"
    failures=$((failures + 1))
  fi
  if [[ $file == res/strings.inc ]]; then cp "$scratch/strings.inc.kept" "$scratch/$file"; else rm -f "$scratch/$file"; fi
done

if ((failures)); then
  echo "$failures case(s) failed"; exit 1
fi
echo "named ids: the tree and all ${#cases[@]} planted cases behave"
