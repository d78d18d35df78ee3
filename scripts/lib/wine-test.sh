#!/usr/bin/env bash
# Runs one Windows test executable under Wine, for CTest (the cross-build's
# test launcher). A Windows program's standard output does not reach the
# terminal under Wine, so the test writes its log to a file (QtTest's
# "-o file,txt"), which is printed as it grows; the exit code is the test's.
#
#   scripts/lib/wine-test.sh test.exe [arguments]
# Needs WINEPREFIX and DISPLAY (scripts/windows sets both); TOVIREL_WINE
# names the Wine loader (Debian's wine64 package puts it outside PATH).
set -uo pipefail
[ $# -ge 1 ] || { echo "usage: wine-test.sh test.exe [arguments]" >&2; exit 2; }
: "${WINEPREFIX:?WINEPREFIX is not set (run the tests through scripts/windows)}"
exe=$1
shift
log=$(mktemp "${TMPDIR:-/tmp}/tovirel-wine-test.XXXXXX")
trap 'rm -f "$log"' EXIT
# Wine sees the Unix file system as drive Z:.
winlog="Z:${log//\//\\}"
# The log is followed while the test runs, so that a test CTest ends for
# its time-out has still shown how far it got; tail ends with this script.
tail --pid=$$ -n +1 -F "$log" 2>/dev/null &
follower=$!
"${TOVIREL_WINE:-/usr/lib/wine/wine64}" "$exe" "$@" -o "$winlog,txt" </dev/null
rc=$?
# Let the follower print the rest, then end it.
sleep 0.3
kill "$follower" 2>/dev/null
wait "$follower" 2>/dev/null
[ -s "$log" ] || echo "wine-test: $exe wrote no test log (exit code $rc)"
exit "$rc"
