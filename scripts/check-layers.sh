#!/usr/bin/env bash
# Checks the layers of the engine: every #include in an engine folder may name only its own folder
# or a folder earlier in the order below that it links, and never a ui/ folder (the Qt layer sits
# above the whole engine), nor a Qt header. The ui/ sub-folders (platform/ui/ too: the Qt adapters
# sit above the engine, whatever their folder) may include any engine folder, and among the ui/
# folders only their own and earlier ones in their own order (ui_layers below). platform/ and model/
# also include no picture, sound or compression library header: those go through codec/.
# A folder links what the DEPS of its CMakeLists.txt line names (plindoria_engine_library(<folder>
# DEPS pl_<earlier> ...), the one list the build links by) and, through them, what those link; each
# DEPS entry must be earlier in the order. A layer may be a sub-folder (app/document, library
# pl_app_document): a file belongs to the deepest layer folder that holds it.
# Usage: scripts/check-layers.sh [root]   (root defaults to the repository this script is in)
# Prints each offending include as file:line and exits with 1 when there is one.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
root=$(cd "$root" && pwd)

# The layer order; the same as PLINDORIA_ENGINE_ORDER in CMakeLists.txt (the layer test compares them).
layers=(platform codec model geometry swf decompiler tween timeline text import render editor library app/base app/update app/document app/ribbon app/commands app export canvas panels startup)

cd "$root"
present=()
for dir in "${layers[@]}"; do
  [[ -d $dir ]] && present+=("$dir")
done
((${#present[@]})) || { echo "check-layers: no engine folder under $root" >&2; exit 2; }

# ---- The ui/ folders ----
# A ui/ folder sits above the whole engine: it may include any engine folder. Among the ui/
# folders it includes only its own and those before it in the order below: the Qt adapters, the
# shared strings, message boxes and edits, the folders' panes and dialogs, the command glue and the
# ribbon built on it, and the shell (app/ui) last. Each ui/ folder of the tree must be in the list.
# A file belongs to the deepest ui/ folder that holds it.
ui_layers=(platform/ui app/base/ui text/ui panels/ui library/ui export/ui canvas/ui app/commands/ui app/update/ui app/ribbon/ui app/ui)
check_ui_layers() {
  local tops=() dir ui_dirs
  for dir in "${present[@]}"; do tops+=("${dir%%/*}"); done
  ui_dirs=$(find "${tops[@]}" -type d -name ui | sort -u)
  [[ -n $ui_dirs ]] || return 0
  # file<TAB>line<TAB>included path, for every include in a ui/ folder.
  find $ui_dirs -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.inl' -o -name '*.cpp' -o -name '*.cc' -o -name '*.c' \) -print0 |
    sort -zu |
    { xargs -0 -r grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*("[^"]+"|<[^>]+>)' /dev/null || [[ $? == 1 || $? == 123 ]]; } |
    sed -E -e 's/^([^:]+):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]+)[">].*/\1\t\2\t\3/' |
    awk -F'\t' -v order="${ui_layers[*]}" -v dirs="$(tr '\n' ' ' <<<"$ui_dirs")" '
      BEGIN {
        n = split(order, names, " "); bad = 0
        for (i = 1; i <= n; ++i) rank[names[i]] = i
        m = split(dirs, found, " ")
        for (i = 1; i <= m; ++i) if (!(found[i] in rank)) {
          printf "%s/: a ui/ folder missing from ui_layers in scripts/check-layers.sh\n", found[i]; bad = 1
        }
      }
      # The deepest ui/ folder of the order that holds a path; else the path up to its first ui/.
      function owner(path,    best, i, p) {
        best = ""
        for (i = 1; i <= n; ++i) {
          p = names[i] "/"
          if (substr(path, 1, length(p)) == p && length(names[i]) > length(best)) best = names[i]
        }
        if (best != "") return best
        if (match(path, /(^|\/)ui\//)) return substr(path, 1, RSTART + RLENGTH - 2)
        return ""
      }
      {
        file = $1; line = $2; inc = $3
        target = inc
        if (inc ~ /^\.\.?\//) { dir = file; sub(/\/[^\/]*$/, "", dir); target = dir "/" inc }
        else if (inc !~ /\//) next  # a file beside it, or a system header
        k = split(target, seg, "/"); j = 0
        for (i = 1; i <= k; ++i) {
          if (seg[i] == "." || seg[i] == "") continue
          if (seg[i] == "..") { if (j > 0) --j; else out[++j] = ".."; continue }
          out[++j] = seg[i]
        }
        target = ""
        for (i = 1; i <= j; ++i) target = target (i > 1 ? "/" : "") out[i]
        if (target !~ /(^|\/)ui\//) next  # an engine folder (or a system header)
        from = owner(file); to = owner(target)
        if (to == from) next
        if (!(to in rank)) {
          printf "%s:%s: includes \"%s\": %s/ is not a ui/ folder of the order\n", file, line, inc, to; bad = 1
        } else if ((from in rank) && rank[to] > rank[from]) {
          printf "%s:%s: includes \"%s\": %s/ comes after %s/ in the ui/ order\n", file, line, inc, to, from; bad = 1
        }
      }
      END { exit bad }'
}
ui_status=0
check_ui_layers || ui_status=1

# folder:dep,dep,... for each folder with a CMakeLists.txt, from its plindoria_engine_library call.
lists=()
for dir in "${present[@]}"; do
  [[ -f $dir/CMakeLists.txt ]] && lists+=("$dir/CMakeLists.txt")
done
# One awk over every list (a process per folder costs more than the whole include check).
deps=$( ((${#lists[@]})) && awk '
  function emit(    at, call, n, tok, i, list) {
    if (file == "" || !match(text, /plindoria_engine_library\([^)]*\)/)) return
    call = substr(text, RSTART + 25, RLENGTH - 26); n = split(call, tok, /[[:space:]]+/); list = ""
    for (i = 1; i <= n; ++i) if (tok[i] ~ /^pl_[A-Za-z0-9_]+$/) list = list (list == "" ? "" : ",") substr(tok[i], 4)
    dir = file; sub(/\/CMakeLists\.txt$/, "", dir); printf "%s:%s;", dir, list
  }
  FNR == 1 { emit(); file = FILENAME; text = "" }
  { text = text " " $0 }
  END { emit() }' "${lists[@]}" || true)

# file<TAB>line<TAB>included path<TAB>form, for every include outside ui/ folders. An angle-bracket
# include counts only when it names an engine folder (<model/obj.h>); others are system headers.
find "${present[@]}" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.inl' -o -name '*.cpp' -o -name '*.cc' -o -name '*.c' \) \
    -not -path '*/ui/*' -print0 | sort -zu |
  { xargs -0 -r grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*("[^"]+"|<[^>]+>)' /dev/null || [[ $? == 1 || $? == 123 ]]; } |
  sed -E -e 's/^([^:]+):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1\t\2\t\3\tquoted/' \
         -e 's/^([^:]+):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*<([^>]+)>.*/\1\t\2\t\3\tangle/' |
  awk -F'\t' -v order="${layers[*]}" -v deps="$deps" '
    BEGIN {
      n = split(order, names, " "); bad = 0
      for (i = 1; i <= n; ++i) { rank[names[i]] = i; lib = names[i]; gsub(/\//, "_", lib); layer_of[lib] = names[i] }
      # Each folder'"'"'s own DEPS; a DEPS entry later than its folder is a fault of the link line.
      m = split(deps, entries, ";")
      for (i = 1; i <= m; ++i) {
        if (entries[i] == "") continue
        split(entries[i], kv, ":"); f = kv[1]; declared[f] = 1
        k = split(kv[2], ds, ","); direct[f] = ""
        for (j = 1; j <= k; ++j) {
          d = (ds[j] in layer_of) ? layer_of[ds[j]] : ds[j]
          direct[f] = direct[f] (j > 1 ? "," : "") d
          if ((d in rank) && rank[d] >= rank[f]) {
            printf "%s/CMakeLists.txt: DEPS names pl_%s: %s/ does not come before %s/\n", f, ds[j], d, f
            bad = 1
          }
        }
      }
      # What each folder links through its DEPS, in layer order (a DEPS entry is earlier, so its
      # own closure is complete by then).
      for (i = 1; i <= n; ++i) {
        f = names[i]; if (!(f in declared)) continue
        k = split(direct[f], ds, ",")
        for (j = 1; j <= k; ++j) {
          d = ds[j]; if (!(d in rank) || rank[d] >= rank[f]) continue
          links[f, d] = 1
          for (e in rank) if ((d, e) in links) links[f, e] = 1
        }
      }
    }
    # The deepest layer folder that holds a path (app/document/x.h: app/document), else its first
    # component.
    function owner(path,    p, two) {
      split(path, p, "/"); two = p[1] "/" p[2]
      return (two in rank) ? two : p[1]
    }
    {
      file = $1; line = $2; inc = $3
      from = owner(file)
      if ($4 == "angle") {
        # Qt headers (<QImage>, <QtCore/QString>) belong to the ui/ sub-folders.
        if (inc ~ /^(Q[A-Z][A-Za-z]*|Qt[A-Za-z]*\/.*)(\.h)?$/) {
          printf "%s:%s: includes <%s>; Qt is used only in ui/ folders\n", file, line, inc
          bad = 1; next
        }
        # The picture, sound and compression libraries are the codec glue'"'"'s: the folders before
        # it and the model reach them only through codec/.
        if ((from == "platform" || from == "model") && inc ~ /^(jpeglib|jerror|png|mpg123|zlib|tiffio|tiff|gif_lib)\.h$/) {
          printf "%s:%s: includes <%s>; %s/ reaches that library through codec/\n", file, line, inc, from
          bad = 1; next
        }
        if (!(owner(inc) in rank) || inc !~ /\//) next
      }
      # A relative include is taken from the including file'"'"'s folder.
      target = inc
      if (inc ~ /^\.\.?\//) {
        dir = file; sub(/\/[^\/]*$/, "", dir)
        target = dir "/" inc
      }
      # Normalise a/b/../c to a/c.
      m = split(target, seg, "/"); k = 0
      for (i = 1; i <= m; ++i) {
        if (seg[i] == "." || seg[i] == "") continue
        if (seg[i] == "..") { if (k > 0) --k; else { out[++k] = ".." } continue }
        out[++k] = seg[i]
      }
      target = ""
      for (i = 1; i <= k; ++i) target = target (i > 1 ? "/" : "") out[i]
      if (target ~ /(^|\/)ui\//) {
        printf "%s:%s: includes \"%s\", which is in a ui/ folder\n", file, line, inc; bad = 1; next
      }
      to = owner(target)
      if ((to in rank) && rank[to] > rank[from]) {
        printf "%s:%s: includes \"%s\": %s/ comes after %s/ in the layer order\n", file, line, inc, to, from
        bad = 1
      } else if ((to in rank) && to != from && (from in declared) && !((from, to) in links)) {
        printf "%s:%s: includes \"%s\": %s/ does not link %s/ (DEPS in %s/CMakeLists.txt)\n", file, line, inc, from, to, from
        bad = 1
      }
    }
    END { exit bad }'
exit "$ui_status"
