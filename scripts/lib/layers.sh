#!/usr/bin/env bash
# Checks the layer rule of main/: an include names the layer it comes from
# ("database/Query.h"), a layer includes only the layers listed for it below
# (and itself), xcb is included by the X11 platform alone, <windows.h> by
# the platform layer alone, and no layer's
# CMakeLists.txt adds an include folder of its own (every layer shares the
# one include root, main/). main/README.md says what each layer is for.
# Prints one line per offence and exits 1 when there is any.
#
#   scripts/lib/layers.sh [ROOT]
set -euo pipefail
ROOT=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
MAIN=$ROOT/main

# What each layer may include besides itself. Lowest first; a layer names
# only layers above it in this list, so the rule has no circles.
declare -A MAY=(
  [platform]=""
  [settings]="platform"
  [logic]=""
  [database]="settings"
  [net]="settings logic"
  [ui]=""
  [looks]="ui"
  [grid]="database ui"
  [workers]="database settings logic platform"
  [app]="workers ui net database logic settings platform"
  [windows]="app workers grid looks ui net database logic settings platform"
  [program]="windows app workers grid looks ui net database logic settings platform"
)
# The program's entry (main/main.cpp) may include anything.
ORDER="platform settings logic database net ui looks grid workers app windows program"

bad=0
offence() {
  echo "layers: $*"
  bad=1
}

# The table itself: a layer may name only layers listed before it.
seen=" "
for layer in $ORDER; do
  for dep in ${MAY[$layer]}; do
    [[ $seen == *" $dep "* ]] || offence "the table lets $layer include $dep, which is not below it"
  done
  seen+="$layer "
done

while IFS= read -r -d '' file; do
  rel=${file#"$MAIN"/}
  case $rel in
    */*) layer=${rel%%/*} ;;
    *) layer="" ;; # main.cpp: the entry
  esac
  if [ -n "$layer" ] && [ -z "${MAY[$layer]+set}" ]; then
    offence "main/$rel: main/$layer/ is not a layer (add it to scripts/lib/layers.sh and main/README.md)"
    continue
  fi
  n=0
  while IFS= read -r line; do
    n=$((n + 1))
    [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<])([^\"\>]*) ]] || continue
    kind=${BASH_REMATCH[1]}
    target=${BASH_REMATCH[2]}
    if [ "$kind" = "<" ]; then
      if [[ $target == xcb/* && $rel != platform/* ]]; then
        offence "main/$rel:$n includes <$target>: only the platform layer talks to xcb"
      fi
      if [[ ${target,,} == windows.h && $rel != platform/* ]]; then
        offence "main/$rel:$n includes <$target>: only the platform layer talks to Win32"
      fi
      continue
    fi
    [[ $target == *.moc ]] && continue
    if [[ $target != */* ]]; then
      offence "main/$rel:$n includes \"$target\": name its layer (\"layer/$target\")"
      continue
    fi
    dep=${target%%/*}
    if [ -z "${MAY[$dep]+set}" ]; then
      offence "main/$rel:$n includes \"$target\": $dep/ is not a layer"
      continue
    fi
    [ -z "$layer" ] || [ "$dep" = "$layer" ] && continue
    [[ " ${MAY[$layer]} " == *" $dep "* ]] ||
      offence "main/$rel:$n includes \"$target\": $layer may include only ${MAY[$layer]:-nothing of ours}"
  done <"$file"
done < <(find "$MAIN" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)

while IFS= read -r -d '' cmake; do
  rel=${cmake#"$ROOT"/}
  [ "$rel" = main/CMakeLists.txt ] && continue
  if grep -n 'include_directories' "$cmake" >/dev/null; then
    offence "$rel adds an include folder: layers share the one include root (tovirel_include_root)"
  fi
  if grep -n '\.\./' "$cmake" >/dev/null; then
    offence "$rel names a file of another folder: a layer builds its own files only"
  fi
done < <(find "$MAIN" -mindepth 2 -name CMakeLists.txt -print0 | sort -z)

[ "$bad" = 0 ] && echo "layers: main/ keeps its layers"
exit $bad
