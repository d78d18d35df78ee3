#!/usr/bin/env bash
# The Windows program folder as `cmake --install` lays it out, checked with
# the mingw-w64 cross toolchain. There is no Qt for Windows on this machine,
# so the project itself cannot be configured for Windows: a small project
# with executables of the same target names (plain Win32 programs, no Qt)
# and a ui library includes the real cmake/TovirelIcon.cmake and
# cmake/TovirelInstall.cmake. windeployqt is stood in for by a script that
# notes how it is called; what the real one adds (Qt's DLLs and plug-ins) is
# not checked here.
#
#   windows_layout.sh SOURCE_ROOT
set -euo pipefail
ROOT=$(cd "$1" && pwd)
CXX=${TOVIREL_MINGW_CXX:-x86_64-w64-mingw32-g++-posix}
command -v "$CXX" >/dev/null || { echo "FAIL: $CXX not found (package g++-mingw-w64-x86-64-posix)"; exit 1; }
QM=/usr/share/qt6/translations/qtbase_ru.qm
[ -f "$QM" ] || { echo "FAIL: $QM not found (package qt6-translations-l10n)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
check() {
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else fail "$what"; fi
}

mkdir -p "$work/src" "$work/deps"
cat >"$work/src/program.cpp" <<'CPP'
int main() { return 0; }
CPP
cat >"$work/src/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.21)
project(TovirelWindowsLayout LANGUAGES CXX)
add_executable(Tovirel WIN32 program.cpp)
add_executable(update WIN32 program.cpp)
add_executable(tovirel-ini program.cpp)
add_executable(tovirel-signfile program.cpp)
add_library(tovirel_ui STATIC program.cpp)
include($ROOT/cmake/TovirelIcon.cmake)
include($ROOT/cmake/TovirelInstall.cmake)
CMAKE
cat >"$work/toolchain.cmake" <<CMAKE
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_CXX_COMPILER $(command -v "$CXX"))
set(CMAKE_RC_COMPILER $(command -v x86_64-w64-mingw32-windres))
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
CMAKE
# Stand-ins for what a Windows build machine provides: windeployqt, the
# MySQL client library and OpenSSL's DLLs.
cat >"$work/windeployqt" <<'SH'
#!/bin/sh
printf '%s\n' "$*" >>"$WINDEPLOYQT_LOG"
SH
chmod +x "$work/windeployqt"
for dll in libmysql.dll libcrypto-3-x64.dll libssl-3-x64.dll; do echo "$dll" >"$work/deps/$dll"; done

cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
  -DTOVIREL_WINDEPLOYQT="$work/windeployqt" \
  -DTOVIREL_MYSQL_CLIENT_DLL="$work/deps/libmysql.dll" \
  -DTOVIREL_WINDOWS_DLLS="$work/deps/libcrypto-3-x64.dll;$work/deps/libssl-3-x64.dll" \
  -DTOVIREL_QT_TRANSLATIONS_DIR="$(dirname "$QM")" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; fail "configure with mingw-w64"; }
cmake --build "$work/build" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "build with mingw-w64"; }
prefix="$work/Tovirel folder"
export WINDEPLOYQT_LOG=$work/windeployqt.log
cmake --install "$work/build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "cmake --install"; }

(cd "$prefix" && find . -type f | sed 's|^\./||' | sort) >"$work/files"
cat >"$work/expected" <<'LIST'
Tovirel.exe
libcrypto-3-x64.dll
libmysql.dll
libssl-3-x64.dll
tovirel-ini.exe
tovirel-signfile.exe
translations/qtbase_ru.qm
update.exe
LIST
check "the folder holds the executables, the MySQL client and OpenSSL beside them, Qt's Russian texts in translations" \
  diff -u "$work/expected" "$work/files"
for exe in Tovirel update tovirel-ini tovirel-signfile; do
  check "$exe.exe is a 64-bit Windows executable" \
    grep -q 'file format pei-x86-64' <(x86_64-w64-mingw32-objdump -f "$prefix/$exe.exe")
done
for exe in Tovirel update; do
  check "$exe.exe carries the program's icon" \
    grep -q '\.rsrc' <(x86_64-w64-mingw32-objdump -h "$prefix/$exe.exe")
done
check "the Russian texts are Qt's own" cmp -s "$QM" "$prefix/translations/qtbase_ru.qm"
check "the build tree has them beside its executables, as the installed folder does" \
  cmp -s "$QM" "$work/build/translations/qtbase_ru.qm"
{
  for exe in Tovirel update tovirel-ini tovirel-signfile; do
    echo "--no-translations --no-opengl-sw --dir $prefix $prefix/$exe.exe"
  done
} >"$work/expected-wdq"
check "windeployqt completes the folder for each executable, in the folder itself" \
  diff -u "$work/expected-wdq" "$WINDEPLOYQT_LOG"
echo "Windows folder laid out (Qt's own files are windeployqt's, not checked here)"
