#!/usr/bin/env bash
# scripts/check-layers.sh passes on the tree, and fails on each upward include, or include of a
# folder outside the including folder's DEPS, planted in a scratch copy of the engine folders (while
# sound includes planted the same way pass), on a DEPS line naming a later folder, on a ui/ folder
# including a later ui/ folder and on a ui/ folder missing from the ui/ order.
set -uo pipefail
root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
script="$root/scripts/check-layers.sh"
failures=0

if ! out=$(bash "$script" "$root" 2>&1); then
  echo "FAIL: the tree itself does not pass:"; echo "$out"; failures=$((failures + 1))
fi

# The script and the build know one order.
script_order=$(sed -nE 's/^layers=\((.*)\)$/\1/p' "$script")
cmake_order=$(sed -nE 's/^set\(PLINDORIA_ENGINE_ORDER (.*)\)$/\1/p' "$root/CMakeLists.txt")
if [[ -z $script_order || $script_order != "$cmake_order" ]]; then
  echo "FAIL: layer order differs: script '$script_order', CMake '$cmake_order'"; failures=$((failures + 1))
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for dir in $script_order; do
  top=${dir%%/*}  # a sub-folder layer (app/document) comes with its top folder
  [[ -d "$root/$top" && ! -e "$scratch/$top" ]] && cp -r "$root/$top" "$scratch/$top"
done

# file | line planted | expected (fail/pass) | what
cases=(
  'model/planted.cpp|#include "editor/history.h"|fail|model includes a later folder'
  'platform/planted.h|#include "codec/zinflate.h"|fail|platform includes codec'
  'geometry/planted.cpp|  #  include "swf/reader.h"|fail|spaced directive'
  'codec/sub/planted.cpp|#include "../../model/obj.h"|fail|relative path up into a later folder'
  'editor/planted.cpp|#include "app/ui/mainwindow.h"|fail|into a ui/ folder'
  'panels/planted.cpp|#include "panels/ui/pane.h"|fail|into its own ui/ folder'
  'render/planted.cpp|#include "ui/widget.h"|fail|into a top-level ui/ folder'
  'editor/planted.cpp|#include "model/obj.h"|pass|an earlier folder'
  'render/planted.cpp|#include "import/swfimporter.h"|fail|an earlier folder outside its DEPS'
  'editor/planted.h|#include "../import/swfimporter.h"|fail|relative path to a folder outside its DEPS'
  'library/planted.cpp|#include "import/swfimporter.h"|pass|an earlier folder its DEPS name'
  'library/planted.cpp|#include "codec/zinflate.h"|pass|a folder its DEPS link through theirs'
  'model/planted.cpp|#include "model/obj.h"|pass|its own folder'
  'model/planted.cpp|#include "planted_local.h"|pass|a file beside it'
  'model/planted.cpp|#include <editor/history.h>|fail|angle brackets naming a later folder'
  'model/planted.cpp|#include <jpeglib.h>|fail|the model calling libjpeg itself'
  'model/planted.cpp|#include <zlib.h>|fail|the model calling zlib itself'
  'codec/planted.cpp|#include <mpg123.h>|pass|the codec glue calls the libraries'
  'model/planted.cpp|#include <QWidget>|fail|Qt in an engine folder'
  'render/planted.h|#include <QtGui/QImage>|fail|Qt by module path in an engine folder'
  'platform/ui/planted.cpp|#include <QImage>|pass|the Qt adapters of platform/ui'
  'platform/ui/planted.cpp|#include "render/device.h"|pass|platform/ui sits above the engine'
  'model/planted.cpp|#include <queue>|pass|a system header is not a layer'
  'model/planted.cpp|#include <sys/stat.h>|pass|a system header with a folder'
  'model/planted.cpp|// #include "editor/history.h" in a comment line|pass|not a directive'
  'canvas/ui/planted.cpp|#include "panels/ui/pane.h"|pass|a ui folder includes an earlier one'
  'canvas/ui/planted.cpp|#include "startup/registerfolders.h"|pass|a ui folder includes any engine folder'
  'text/ui/planted.cpp|#include "canvas/tool.h"|pass|a later engine folder too'
  'text/ui/planted.cpp|#include "app/base/ui/uistrings.h"|pass|the shared ui folder'
  'text/ui/planted.cpp|#include "fontlistbox.h"|pass|a file beside it in a ui folder'
  'app/ui/planted.cpp|#include "panels/ui/effectspage.h"|pass|the shell includes any ui folder'
  'panels/ui/planted.cpp|#include "app/ui/mainframe.h"|fail|a control includes the shell'
  'panels/ui/planted.h|#include <app/ui/statusbar.h>|fail|angle brackets naming the shell'
  'text/ui/planted.cpp|#include "panels/ui/effectspage.h"|fail|a ui folder includes a later one'
  'app/commands/ui/planted.cpp|#include "app/ui/mainframe.h"|fail|a ui sub-folder includes the shell'
  'app/base/ui/sub/planted.cpp|#include "../../../ui/mainframe.h"|fail|relative path up into the shell'
  'panels/ui/planted.cpp|#include "ui/widget.h"|fail|a ui folder outside the order'
  'app/base/planted.cpp|#include "app/document/document.h"|fail|a sub-folder layer includes a later sibling'
  'app/base/sub/planted.cpp|#include "../../document/document.h"|fail|relative path into a later sibling'
  'app/document/planted.cpp|#include "app/update/updatecheck.h"|fail|an earlier sibling outside its DEPS'
  'app/update/planted.cpp|#include "library/package.h"|fail|the update check reaching past its DEPS'
  'app/commands/planted.cpp|#include "app/base/fileutils.h"|pass|a sibling its DEPS link through theirs'
  'export/planted.cpp|#include "app/update/updatecheck.h"|pass|the union folder links every sub-folder'
  'app/planted.cpp|#include "export/svgwriter.h"|fail|the union folder includes a later folder'
)
for entry in "${cases[@]}"; do
  IFS='|' read -r file line expected what <<<"$entry"
  mkdir -p "$scratch/$(dirname "$file")"
  printf '%s\n' "$line" >"$scratch/$file"
  if out=$(bash "$script" "$scratch" 2>&1); then got=pass; else got=fail; fi
  if [[ $got != "$expected" ]]; then
    echo "FAIL: $what ($file: $line): expected $expected, got $got"; echo "$out"
    failures=$((failures + 1))
  elif [[ $got == fail && $out != *"$file:1:"* ]]; then
    echo "FAIL: $what: the report does not name $file:1"; echo "$out"
    failures=$((failures + 1))
  fi
  rm -f "$scratch/$file"
done

# A link line that names a later folder fails, naming the CMakeLists.txt.
if [[ -f "$scratch/editor/CMakeLists.txt" ]]; then
  cp "$scratch/editor/CMakeLists.txt" "$scratch/editor.saved"
  sed -i -E 's/(plindoria_engine_library\(editor[^)]*DEPS)/\1 pl_app/' "$scratch/editor/CMakeLists.txt"
  if out=$(bash "$script" "$scratch" 2>&1) || [[ $out != *"editor/CMakeLists.txt"*"pl_app"* ]]; then
    echo "FAIL: a DEPS entry later than its folder passes or is not named"; echo "$out"
    failures=$((failures + 1))
  fi
  mv "$scratch/editor.saved" "$scratch/editor/CMakeLists.txt"
fi

# A ui/ folder missing from the ui/ order fails, naming it.
mkdir -p "$scratch/model/ui"
printf '#include <QWidget>\n' >"$scratch/model/ui/planted.cpp"
if out=$(bash "$script" "$scratch" 2>&1) || [[ $out != *"model/ui/"*"ui_layers"* ]]; then
  echo "FAIL: a ui/ folder outside the ui/ order passes or is not named"; echo "$out"
  failures=$((failures + 1))
fi
rm -rf "$scratch/model/ui"

if ((failures)); then
  echo "$failures case(s) failed"; exit 1
fi
echo "check-layers: all ${#cases[@]} planted cases and the tree behave"
