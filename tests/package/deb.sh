#!/usr/bin/env bash
# Builds the Debian package from the build tree (the same install rules and
# CPack settings as scripts/package; this tree's loopback defaults keep the
# started program off the network), installs it into this machine with
# dpkg, starts the installed program as a throwaway member of the package's
# group, and removes and purges the package again. Everything it adds to the
# machine (the package, the user, the group) is gone at its end, however it
# ends.
#
#   deb.sh BUILD_TREE
set -euo pipefail
BUILD=$(cd "$1" && pwd)
PKG=tovirel
GROUP=tovirel
APPDIR=/opt/tovirel

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    exec sudo -n "$BASH" "$0" "$@"
  fi
  echo "SKIPPED: installing a package needs root (or sudo without a password); run scripts/test as root"
  exit 77
fi

fail() { echo "FAIL: $*"; exit 1; }
check() { # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else fail "$what"; fi
}
refused() { # refused DESCRIPTION COMMAND...: the command must fail
  local what=$1
  shift
  if "$@" >/dev/null 2>&1; then fail "$what"; else echo "ok: $what"; fi
}

# One run at a time on this machine, whichever build tree it comes from: the
# package, its folder and its group exist once.
exec 9>/run/lock/tovirel-package-test
flock -w 240 9 || fail "another package test holds /run/lock/tovirel-package-test"

if dpkg-query -W -f='${Status}' "$PKG" 2>/dev/null | grep -q 'ok installed\|config-files'; then
  fail "the $PKG package is already on this machine; the test installs and purges it, so it leaves it alone"
fi
[ ! -e "$APPDIR" ] || fail "$APPDIR exists without the package; the test purges that folder, so it leaves it alone"
group_existed=0
getent group "$GROUP" >/dev/null && group_existed=1

work=$(mktemp -d)
chmod 711 "$work"
user=tovpkg$$
pid=
cleanup() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  if dpkg-query -W "$PKG" >/dev/null 2>&1; then dpkg_retry -P "$PKG" >/dev/null 2>&1 || true; fi
  if getent passwd "$user" >/dev/null; then userdel "$user" || echo "warning: could not remove the user $user"; fi
  [ "$group_existed" = 1 ] || { getent group "$GROUP" >/dev/null && groupdel "$GROUP"; }
  rm -rf "$work"
}
trap 'cleanup || true' EXIT

# Another dpkg (a script installing build packages) may hold the lock for a
# moment.
dpkg_retry() {
  local i out
  for i in $(seq 1 60); do
    if out=$(dpkg "$@" 2>&1); then
      printf '%s\n' "$out"
      return 0
    fi
    case $out in *"lock"*) sleep 1 ;; *) printf '%s\n' "$out" >&2; return 1 ;; esac
  done
  printf '%s\n' "$out" >&2
  return 1
}

# The package.
cpack --config "$BUILD/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/deb/${PKG}_*.deb)
dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' >"$work/depends"
for dep in libqt6sql6-mysql libqt6sql6-sqlite libqt6sql6-odbc unixodbc qt6-translations-l10n \
           libqt6widgets6 libqt6network6 libssl3; do
  check "the package depends on $dep" grep -qx "$dep" "$work/depends"
done

# Installed.
dpkg_retry -i "$deb" >"$work/dpkg-i.log" || { cat "$work/dpkg-i.log"; fail "dpkg -i"; }
check "the group $GROUP exists" getent group "$GROUP"
check "$APPDIR is root's and the group's, setgid and group-writable, not world-writable" \
  test "$(stat -c '%U %G %a' "$APPDIR")" = "root $GROUP 2775"
for f in Tovirel update tovirel-ini tovirel-signfile; do
  check "$APPDIR/$f is installed and executable" test -x "$APPDIR/$f"
done
check "the launcher is on the PATH" test -x /usr/bin/tovirel
for size in 16 22 24 32 48 64 128 256; do
  check "the ${size}px icon is in the theme" \
    test "$(identify -format '%wx%h' "/usr/share/icons/hicolor/${size}x${size}/apps/tovirel.png")" = "${size}x${size}"
done
check "the scalable icon is in the theme" test -s /usr/share/icons/hicolor/scalable/apps/tovirel.svg
for entry in /usr/share/applications/tovirel.desktop /etc/xdg/autostart/tovirel.desktop; do
  out=$(desktop-file-validate "$entry" 2>&1) || true
  check "desktop-file-validate is clean on $entry${out:+: $out}" test -z "$out"
  check "$entry starts the launcher with the theme's icon" \
    grep -qx 'Exec=tovirel' "$entry"
  grep -qx 'Icon=tovirel' "$entry" || fail "$entry has no Icon=tovirel"
done
out=$(tovirel-ini --version 2>&1) || fail "tovirel-ini --version: $out"
check "the installed tovirel-ini answers --version ($out)" grep -q '1\.50' <<<"$out"

# The installed program, started as an ordinary member of the group: its
# first start writes Config.ini into the program's folder.
useradd --system --no-create-home --shell /usr/sbin/nologin --groups "$GROUP" "$user"
uid=$(id -u "$user")
home=$work/home
mkdir -p "$home/tmp" "$home/run"
chown -R "$user" "$home"
chmod 700 "$home/run"
# setpriv and env exec what they start, so the pid of the background job is
# the program's own.
as_user=(setpriv --reuid="$uid" --regid="$(id -g "$user")" --init-groups
         env -i PATH=/usr/bin:/bin HOME="$home" TMPDIR="$home/tmp" XDG_RUNTIME_DIR="$home/run"
         QT_QPA_PLATFORM=offscreen LANG=C.UTF-8)
as_user() { "${as_user[@]}" "$@"; }
"${as_user[@]}" /usr/bin/tovirel >"$work/program.log" 2>&1 &
pid=$!
for _ in $(seq 1 300); do
  [ -s "$APPDIR/Config.ini" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
check "the first start wrote $APPDIR/Config.ini" test -s "$APPDIR/Config.ini"
kill -0 "$pid" 2>/dev/null || { cat "$work/program.log"; fail "the program ended: see above"; }
check "the program runs from $APPDIR as $user" \
  test "$(readlink "/proc/$pid/exe")" = "$APPDIR/Tovirel" -a "$(stat -c %u "/proc/$pid")" = "$uid"
check "Config.ini is the user's and the group's, not readable by others" \
  test "$(stat -c '%U %G %a' "$APPDIR/Config.ini")" = "$user $GROUP 660"
check "Config.ini holds the first-run keys" grep -q '^\[DataBase\]' "$APPDIR/Config.ini"
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=

# What the settings dialog and the updater need of the folder: a member
# saves Config.ini and may put files beside the program; anyone else can
# neither read nor change the settings.
check "a member of the group saves a setting" as_user tovirel-ini "$APPDIR/Config.ini" Apteka number 12
check "the saved setting reads back" test "$(as_user tovirel-ini "$APPDIR/Config.ini" Apteka number --get)" = 12
check "a member may create files in the folder (the updater's download and backup)" \
  as_user sh -c "touch '$APPDIR/Tovirel.up' && rm '$APPDIR/Tovirel.up'"
outsider() { setpriv --reuid=nobody --regid=nogroup --clear-groups env -i PATH=/usr/bin:/bin "$@"; }
refused "someone outside the group cannot change the settings" \
  outsider tovirel-ini "$APPDIR/Config.ini" Apteka number 13
refused "someone outside the group cannot read the stored password" outsider cat "$APPDIR/Config.ini"

# Removed: the workstation's settings stay for a reinstall.
dpkg_retry -r "$PKG" >"$work/dpkg-r.log" || { cat "$work/dpkg-r.log"; fail "dpkg -r"; }
check "after removing, the program is gone" test ! -e "$APPDIR/Tovirel" -a ! -e /usr/bin/tovirel
check "after removing, Config.ini stayed with its settings" grep -q '^number=12' "$APPDIR/Config.ini"

# Purged: nothing of it is left.
dpkg_retry -P "$PKG" >"$work/dpkg-p.log" || { cat "$work/dpkg-p.log"; fail "dpkg -P"; }
check "after purging, the program's folder is gone" test ! -e "$APPDIR"
refused "after purging, no mode override is left" dpkg-statoverride --list "$APPDIR"
echo "package installed, run, removed and purged"
