#!/usr/bin/env bash
# Type-checks the Windows code with Debian's mingw-w64 (the posix threads
# variant), so that it is compiled on every test run although the tests run
# on Linux. There is no Qt for mingw in Debian: files that include Qt are
# checked against the host's Qt headers (taken as system headers, so that
# Qt's own export attributes are not ours to warn about); the rest would be
# compiled in full. Every source is checked but the X11-only ones (and the
# fallback for systems that are neither). scripts/windows builds and runs
# the real Windows program; this check is the quick one that every test run
# makes, without a Windows Qt.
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
       -isystem "$QT/QtSql" -isystem "$QT/QtPrintSupport"
       -I"$ROOT/main" -I"$ROOT/update" -I"$ROOT/build/dev/generated")

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# OpenSSL's headers are the host's; its configuration header lives in the
# host's multiarch folder, which must not be searched as a whole (its libc
# headers would shadow mingw's), so both are gathered into one folder.
mkdir -p "$out/include/openssl"
for h in /usr/include/openssl/*.h /usr/include/x86_64-linux-gnu/openssl/*.h; do
  [ -e "$h" ] && ln -sf "$h" "$out/include/openssl/"
done
[ -e "$out/include/openssl/configuration.h" ] || { echo "error: OpenSSL headers not found (package libssl-dev)" >&2; exit 1; }
FLAGS+=(-isystem "$out/include" -isystem "$QT/QtNetwork" -isystem "$QT/QtTest" -I"$ROOT/tools")

# Every source of the program, the updater and the tools that a Windows
# build compiles: all but the X11 ones and the fallback for other systems.
mapfile -t FILES < <(find "$ROOT/main" "$ROOT/update" "$ROOT/tools" -name '*.cpp' \
  ! -path '*/x11/*' ! -name '*_x11.cpp' ! -name '*_other.cpp' | sort)
# As many at a time as there are cores.
jobs=$(nproc)
check() { # index file
  if "$CXX" "${FLAGS[@]}" "$2" >"$out/$1.log" 2>&1; then : >"$out/$1.ok"; fi
}
pids=()
for i in "${!FILES[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  check "$i" "${FILES[$i]}" &
  pids+=($!)
done
wait
failed=0 passed=0
for i in "${!FILES[@]}"; do
  rel=${FILES[$i]#"$ROOT"/}
  if [ -e "$out/$i.ok" ]; then
    passed=$((passed + 1))
  else
    echo "mingw-w64: $rel FAILED" >&2
    cat "$out/$i.log" >&2
    failed=1
  fi
done
echo "mingw-w64: $passed of ${#FILES[@]} sources compile for Windows"
exit $failed
