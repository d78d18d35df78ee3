# Shared helpers for the project's scripts. Source it; do not run it.
# shellcheck shell=bash

TOVIREL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# The configure preset the scripts build (dev; asan or tsan for a hunt in a
# sanitizer build of its own) and the folder it builds into.
TOVIREL_PRESET=${TOVIREL_PRESET:-dev}
TOVIREL_BUILD=${TOVIREL_BUILD:-$TOVIREL_ROOT/build/$TOVIREL_PRESET}

say() { printf '%s\n' "$*" >&2; }
die() { say "error: $*"; exit 1; }

# The Debian packages that building, testing and the demo need.
TOVIREL_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libqt6sql6-mysql libqt6sql6-sqlite libqt6sql6-odbc libmariadb-dev
  libssl-dev openssl libxcb1-dev libxcb-xinput-dev libxkbcommon-dev
  mariadb-server mariadb-client
  galera-4 mariadb-backup socat
  unixodbc libsqliteodbc tdsodbc
  xvfb xauth xdotool x11-utils imagemagick
  fonts-dejavu-core tzdata qt6-translations-l10n
  openbox trayer fonts-wine socat
  dbus-x11 at-spi2-core python3-pyatspi
  g++-mingw-w64-x86-64-posix
  librsvg2-bin desktop-file-utils dpkg-dev
  poppler-utils
)

# The sizes of the program's icon (scripts/icons): the notification area's
# and the windows' (16 to 64) and the desktop's theme folders (up to 256).
TOVIREL_ICON_SIZES="16 22 24 32 48 64 128 256"
# The frames of the Windows executable's icon.
TOVIREL_ICO_SIZES="16 24 32 48 256"

mkdir -p "$TOVIREL_ROOT/build"

# Installs whatever of the given packages is missing. As root through
# apt-get, as another user through sudo when it is there, otherwise it
# names what to install and stops.
ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      sudo=(sudo)
    else
      die "missing Debian packages; as root run: apt-get install ${missing[*]}"
    fi
  fi
  say "installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq >/dev/null ||
    die "apt-get update failed"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null || die "apt-get install failed: ${missing[*]}"
}

# Configures and builds the development tree (Ninja rebuilds only what is
# stale; configuring again picks up new test and benchmark folders).
build_dev() {
  local log=$TOVIREL_ROOT/build/configure-$TOVIREL_PRESET.log
  (cd "$TOVIREL_ROOT" && cmake --preset "$TOVIREL_PRESET" >"$log" 2>&1) ||
    { cat "$log" >&2; die "cmake configure failed"; }
  cmake --build "$TOVIREL_BUILD" "$@" || die "build failed"
}

# Server bookkeeping: everything started here is stopped by its own pid when
# the calling script exits, however it exits.
_TOVIREL_CLEANUP=()
_tovirel_cleanup() {
  local i
  for ((i = ${#_TOVIREL_CLEANUP[@]} - 1; i >= 0; i--)); do eval "${_TOVIREL_CLEANUP[$i]}" || true; done
  _TOVIREL_CLEANUP=()
}
trap _tovirel_cleanup EXIT
trap 'exit 130' INT TERM
on_exit() { _TOVIREL_CLEANUP+=("$*"); }

# Starts a private MariaDB in DIR (fresh unless KEEP=1) and exports its
# address as TOVIREL_TEST_MYSQL_*.
start_mariadb() {
  local dir=$1
  [ "${KEEP:-0}" = 1 ] || rm -rf "$dir"
  local out
  out=$("$TOVIREL_ROOT/scripts/lib/mariadb.sh" start "$dir") || die "could not start MariaDB"
  eval "$out"
  on_exit "'$TOVIREL_ROOT/scripts/lib/mariadb.sh' stop '$dir'"
  export TOVIREL_TEST_MYSQL_HOST=127.0.0.1 TOVIREL_TEST_MYSQL_PORT=$MYSQL_PORT
  export TOVIREL_TEST_MYSQL_SOCKET=$MYSQL_SOCKET TOVIREL_TEST_MYSQL_USER=root
  export TOVIREL_TEST_MYSQL_PASSWORD=
  say "MariaDB on 127.0.0.1:$MYSQL_PORT (pid $MYSQL_PID, data in $dir)"
}

# Starts an Xvfb server on a free display and exports it as
# TOVIREL_TEST_DISPLAY (tests that need real X11 use it; others run offscreen).
start_xvfb() {
  local n pid
  for n in $(seq 90 140); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 1 100); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    if kill -0 "$pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
      on_exit "kill $pid"
      export TOVIREL_TEST_DISPLAY=":$n"
      say "Xvfb on :$n (pid $pid)"
      return 0
    fi
  done
  die "could not start Xvfb"
}
