#!/usr/bin/env bash
# Shows the updater's window during a slow download on a private Xvfb and
# saves a picture of it, then lets the update finish and checks that the new
# main program was started.
#   tests/update/screenshot.sh [OUT.png]     (after a build of build/dev)
set -euo pipefail
# shellcheck source=../../scripts/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/common.sh"

bin=$TOVIREL_BUILD/bin
out=${1:-$TOVIREL_BUILD/update-screenshot.png}
for f in update net_https_server tovirel-signfile; do
  [ -x "$bin/$f" ] || die "$bin/$f missing: build first"
done
work=$(mktemp -d)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A CA and a server certificate for 127.0.0.1, a signing key.
ossl() { openssl "$@" 2>/dev/null; }
ossl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -keyout "$work/ca.key" -out "$work/ca.pem" -days 1 -subj "/CN=Tovirel test CA" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign
ossl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -keyout "$work/server.key" -out "$work/server.csr" -subj "/CN=127.0.0.1"
printf 'basicConstraints=critical,CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1\n' \
  >"$work/server.ext"
ossl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" \
  -CAcreateserial -days 1 -extfile "$work/server.ext" -out "$work/server.pem"
ossl genpkey -algorithm ed25519 -out "$work/signing.pem"

# The release: a 4 MB stand-in main program, signed as a release would be.
mkdir -p "$work/www/Files/tovirel" "$work/app"
release=$work/www/Files/tovirel/Tovirel
{ printf '#!/bin/sh\necho new >> "$(dirname "$0")/started.log"\nexit 0\n'; head -c 4000000 /dev/zero; } >"$release"
"$bin/tovirel-signfile" sign "$work/signing.pem" "$release"
public_key=$("$bin/tovirel-signfile" pubkey "$work/signing.pem")

# The pharmacy's folder: the old program, the updater, Config.ini.
printf '#!/bin/sh\necho old >> "$(dirname "$0")/started.log"\n' >"$work/app/Tovirel"
chmod +x "$work/app/Tovirel"
cp "$bin/update" "$work/app/update"
cp "$work/ca.pem" "$work/app/chain.pem"

Xvfb -displayfd 3 -screen 0 420x140x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
"$bin/net_https_server" "$work/server.pem" "$work/server.key" "$work/www" "$work/port" 16384 40 &
pids+=($!)
for _ in $(seq 100); do
  [ -s "$work/display" ] && [ -s "$work/port" ] && break
  sleep 0.1
done
display=:$(cat "$work/display")
printf '[Update]\r\nserver=https://127.0.0.1:%s\r\ncaFile=chain.pem\r\npublicKey=%s\r\n' \
  "$(cat "$work/port")" "$public_key" >"$work/app/Config.ini"

DISPLAY=$display QT_QPA_PLATFORM=xcb "$work/app/update" &
updater=$!
pids+=("$updater")
sleep 4.5 # two seconds' wait, then a quarter or so of the download
window=$(DISPLAY=$display xdotool search --name '^Updater$' | head -n 1)
[ -n "$window" ] || die "no window titled Updater"
DISPLAY=$display xwininfo -id "$window" | grep -E 'Width|Height' >&2
import -display "$display" -window root "$out"
say "screenshot: $out"

for _ in $(seq 300); do
  kill -0 "$updater" 2>/dev/null || break
  sleep 0.1
done
[ "$(cat "$work/app/started.log" 2>/dev/null)" = new ] || die "the new program was not started"
cmp -s "$work/app/Tovirel" "$release" || die "the new program is not in place"
say "update done: new program in place and started, old one kept as Tovirel.bak"
