#!/usr/bin/env bash
# Type-checks the Windows code with Debian's mingw-w64 (the posix threads
# variant), so that it is compiled on every test run although the tests run
# on Linux. There is no Qt for mingw in Debian: files that include Qt are
# checked against the host's Qt headers (taken as system headers, so that
# Qt's own export attributes are not ours to warn about); the rest would be
# compiled in full. Takes about 4 s (the files in parallel).
#
#   scripts/lib/mingw.sh            checks, prints one line per file
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
CXX=${TOVIREL_MINGW_CXX:-x86_64-w64-mingw32-g++-posix}
command -v "$CXX" >/dev/null || { echo "error: $CXX not found (package g++-mingw-w64-x86-64-posix)" >&2; exit 1; }

QT=$(pkg-config --variable=includedir Qt6Core 2>/dev/null || true)
[ -n "$QT" ] && [ -d "$QT/QtCore" ] || QT=/usr/include/x86_64-linux-gnu/qt6
[ -d "$QT/QtCore" ] || { echo "error: Qt 6 headers not found" >&2; exit 1; }

# The generated build settings (settings/BuildConfig.h) come from the dev
# tree, which scripts/test builds before this check.
FLAGS=(-std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Wshadow -Werror
       -DUNICODE -D_UNICODE
       -isystem "$QT" -isystem "$QT/QtCore" -isystem "$QT/QtGui" -isystem "$QT/QtWidgets"
       -isystem "$QT/QtSql"
       -I"$ROOT/main" -I"$ROOT/update" -I"$ROOT/build/dev/generated")

# Every Windows-only source, and the shared ones with a Windows branch.
FILES=("$ROOT"/main/platform/win/*.cpp "$ROOT/update/QuitWindow_win.cpp"
       "$ROOT/main/settings/AnsiCodec.cpp" "$ROOT/main/settings/FileStore.cpp"
       "$ROOT/main/windows/MainHotKeys.cpp"
       "$ROOT/main/database/LocalTime.cpp" "$ROOT/main/settings/AccountingSettings.cpp"
       "$ROOT/main/database/LinkAbort.cpp")

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
pids=()
for i in "${!FILES[@]}"; do
  "$CXX" "${FLAGS[@]}" "${FILES[$i]}" >"$out/$i.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!FILES[@]}"; do
  rel=${FILES[$i]#"$ROOT"/}
  if wait "${pids[$i]}"; then
    echo "mingw-w64: $rel ok"
  else
    echo "mingw-w64: $rel FAILED" >&2
    cat "$out/$i.log" >&2
    failed=1
  fi
done
exit $failed
