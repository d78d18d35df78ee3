#!/usr/bin/env bash
# The committed icon files are what scripts/icons renders from the drawing:
# every size, pixel for pixel, and the .ico's frames.
set -euo pipefail
ROOT=$1
icons=$ROOT/main/ui/icons
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$ROOT/scripts/icons" "$out" 2>/dev/null
source "$ROOT/scripts/lib/common.sh"
fail=0
for size in $TOVIREL_ICON_SIZES; do
  committed=$icons/tovirel-$size.png
  [ -f "$committed" ] || { echo "missing: $committed"; fail=1; continue; }
  geometry=$(identify -format '%wx%h' "$committed")
  [ "$geometry" = "${size}x${size}" ] || { echo "$committed is $geometry, not ${size}x${size}"; fail=1; }
  differ=$(compare -metric AE "$committed" "$out/tovirel-$size.png" null: 2>&1 || true)
  [ "$differ" = 0 ] || { echo "$committed differs from the drawing in $differ pixels: run scripts/icons"; fail=1; }
done
frames=$(identify -format '%w ' "$icons/tovirel.ico")
[ "$frames" = "$TOVIREL_ICO_SIZES " ] || { echo "tovirel.ico has frames '$frames', not '$TOVIREL_ICO_SIZES'"; fail=1; }
for qrcsize in $TOVIREL_ICON_SIZES; do
  grep -q "<file>tovirel-$qrcsize.png</file>" "$icons/programicon.qrc" ||
    { echo "programicon.qrc lacks tovirel-$qrcsize.png"; fail=1; }
done
[ $fail = 0 ] && echo "icons match the drawing"
exit $fail
