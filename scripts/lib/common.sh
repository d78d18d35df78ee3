# Shared helpers for the project's scripts. Source it; do not run it.
# shellcheck shell=bash

TOVIREL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
TOVIREL_BUILD=${TOVIREL_BUILD:-$TOVIREL_ROOT/build/dev}

say() { printf '%s\n' "$*" >&2; }
die() { say "error: $*"; exit 1; }

# The Debian packages that building, testing and the demo need.
TOVIREL_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libqt6sql6-mysql libqt6sql6-sqlite libqt6sql6-odbc
  libssl-dev openssl libxcb1-dev libxkbcommon-dev
  mariadb-server mariadb-client
  unixodbc libsqliteodbc tdsodbc
  xvfb xauth xdotool x11-utils imagemagick
  fonts-dejavu-core
)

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

# Configures (once) and builds the development tree.
build_dev() {
  if [ ! -f "$TOVIREL_BUILD/build.ninja" ]; then
    cmake --preset dev -S "$TOVIREL_ROOT" >/dev/null || die "cmake configure failed"
  fi
  cmake --build "$TOVIREL_BUILD" -- -k 0 "$@" || die "build failed"
}
