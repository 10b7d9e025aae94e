#!/usr/bin/env bash
# Checks the layer order of the engine: every #include in an engine folder may name only its
# own folder or a folder earlier in the order below, and never a ui/ folder (the Qt layer sits
# above the whole engine), nor a Qt header. The ui/ sub-folders (platform/ui/ too: the Qt adapters
# sit above the engine, whatever their folder) are not checked. platform/ and model/
# also include no picture, sound or compression library header: those go through codec/.
# Usage: scripts/check-layers.sh [root]   (root defaults to the repository this script is in)
# Prints each offending include as file:line and exits with 1 when there is one.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
root=$(cd "$root" && pwd)

# The layer order; the same as PLINDORIA_ENGINE_ORDER in CMakeLists.txt (the layer test compares them).
layers=(platform codec model geometry swf decompiler tween timeline text import render editor library app export canvas panels startup)

cd "$root"
present=()
for dir in "${layers[@]}"; do
  [[ -d $dir ]] && present+=("$dir")
done
((${#present[@]})) || { echo "check-layers: no engine folder under $root" >&2; exit 2; }

# file<TAB>line<TAB>included path<TAB>form, for every include outside ui/ folders. An angle-bracket
# include counts only when it names an engine folder (<model/obj.h>); others are system headers.
find "${present[@]}" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.inl' -o -name '*.cpp' -o -name '*.cc' -o -name '*.c' \) \
    -not -path '*/ui/*' -print0 |
  { xargs -0 -r grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*("[^"]+"|<[^>]+>)' /dev/null || [[ $? == 1 || $? == 123 ]]; } |
  sed -E -e 's/^([^:]+):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1\t\2\t\3\tquoted/' \
         -e 's/^([^:]+):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*<([^>]+)>.*/\1\t\2\t\3\tangle/' |
  awk -F'\t' -v order="${layers[*]}" '
    BEGIN { n = split(order, names, " "); for (i = 1; i <= n; ++i) rank[names[i]] = i; bad = 0 }
    {
      file = $1; line = $2; inc = $3
      split(file, parts, "/"); from = parts[1]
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
        split(inc, first, "/"); if (!(first[1] in rank) || inc !~ /\//) next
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
      split(target, tparts, "/"); to = tparts[1]
      if ((to in rank) && rank[to] > rank[from]) {
        printf "%s:%s: includes \"%s\": %s/ comes after %s/ in the layer order\n", file, line, inc, to, from
        bad = 1
      }
    }
    END { exit bad }'
