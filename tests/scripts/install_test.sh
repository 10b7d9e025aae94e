#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks that the program lands in PREFIX/bin and that
# every data file the build puts beside the program lands in PREFIX/share/plindoria, where the
# installed program looks; then starts the installed program offscreen for a moment.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"
data="$prefix/share/plindoria"

cmake --install "$build" --prefix "$prefix" > "$scratch/install.log" || { cat "$scratch/install.log"; exit 1; }

fail=0
complain() { echo "install_test: $*" >&2; fail=1; }
[ -x "$prefix/bin/plindoria" ] || complain "no program in PREFIX/bin"
# What the program reads from its data folder, as the build tree has it.
for item in product.ini Effects fonts Templates Resources/Default Reference; do
  if [ ! -e "$build/$item" ]; then
    complain "the build has no $item (install after a full build)"
    continue
  fi
  expected=$(cd "$build" && find "$item" -type f | sort)
  installed=$( (cd "$data" 2>/dev/null && find "$item" -type f 2>/dev/null) | sort || true)
  if [ "$expected" != "$installed" ]; then
    complain "$item differs between the build and PREFIX/share/plindoria:"
    diff <(echo "$expected") <(echo "$installed") >&2 || true
  fi
done
[ -n "$(find "$data/fonts/normal" -name '*.swf' 2>/dev/null)" ] || complain "no font in fonts/normal"
[ -n "$(find "$data/Templates" -name '*.pdz' 2>/dev/null)" ] || complain "no template"
[ -n "$(find "$data/Resources/Default" -name '*.pdv' 2>/dev/null)" ] || complain "no resource package"
[ -n "$(find "$data/Reference" -name '*.ref' 2>/dev/null)" ] || complain "no reference picture"
[ "$fail" = 0 ] || exit 1

# The installed program starts and ends by itself, its settings and caches in the scratch folder.
mkdir -p "$scratch/config" "$scratch/data" "$scratch/cache" "$scratch/tmp" "$scratch/work"
cd "$scratch/work"
status=0
env QT_QPA_PLATFORM=offscreen PLINDORIA_NO_UPDATE_CHECK=1 XDG_CONFIG_HOME="$scratch/config" \
    XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" TMPDIR="$scratch/tmp" \
    timeout 120 "$prefix/bin/plindoria" --quit-after=1500 || status=$?
if [ "$status" != 0 ]; then
  echo "install_test: the installed program ended with status $status" >&2
  exit 1
fi
echo "install_test: installed and started from $prefix"
