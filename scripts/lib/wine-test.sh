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
"${TOVIREL_WINE:-/usr/lib/wine/wine64}" "$exe" "$@" -o "$winlog,txt" </dev/null &
test_pid=$!
# A test process under Wine sometimes hangs in its exit after its last case
# (the C++ runtime's detach waits on a lock a thread ended by ExitProcess
# held; see the README). Once the log says the run has finished, the process
# gets TOVIREL_WINE_EXIT_GRACE seconds to end; then it is ended, and its
# outcome is what its log says, reported as a hang in the exit and listed in
# TOVIREL_WINE_HUNG_LIST for the summary.
grace=${TOVIREL_WINE_EXIT_GRACE:-20}
finished_at= hung=0
while kill -0 "$test_pid" 2>/dev/null; do
  if [ -z "$finished_at" ] && grep -a '^\*\*\*\*\*\*\*\*\* Finished testing of' "$log" >/dev/null 2>&1; then
    finished_at=$SECONDS
  fi
  if [ -n "$finished_at" ] && [ $((SECONDS - finished_at)) -ge "$grace" ]; then
    hung=1
    kill -KILL "$test_pid" 2>/dev/null
    break
  fi
  sleep 0.2
done
wait "$test_pid" 2>/dev/null
rc=$?
# Let the follower print the rest, then end it.
sleep 0.3
kill "$follower" 2>/dev/null
wait "$follower" 2>/dev/null
[ -s "$log" ] || echo "wine-test: $exe wrote no test log (exit code $rc)"
if [ "$hung" = 1 ]; then
  name=$(basename "$exe" .exe)
  if grep -a '^Totals: .*, 0 failed,' "$log" >/dev/null 2>&1; then
    echo "wine-test: every case of $name passed, then the process hung in its exit; ended after ${grace} s"
    [ -n "${TOVIREL_WINE_HUNG_LIST:-}" ] && echo "$name" >>"$TOVIREL_WINE_HUNG_LIST"
    rc=0
  else
    echo "wine-test: $name failed, then the process hung in its exit; ended after ${grace} s"
    rc=1
  fi
fi
exit "$rc"
