#!/usr/bin/env bash
# Puts a demo chain into a running MariaDB/MySQL server: creates the database,
# applies db/central.sql, generates the data with demochain (or reuses files
# generated before with the same options), loads it and creates the
# application's least-privilege user (db/grants.sql).
#
#   load-demo.sh [options]
#
# Server (as an administrator; the server must allow LOAD DATA LOCAL):
#   --socket PATH          Unix socket of the server, or
#   --host HOST --port N   TCP (default host 127.0.0.1 when --port is given)
#   --admin-user NAME      default root
#   --admin-password PW    default empty; also read from $TOVIREL_ADMIN_PASSWORD
# Database:
#   --database NAME        default tovirel; dropped and created again
#   --app-user NAME        default analog (the program's default user)
#   --app-password PW      default tuqvex (the program's default password);
#                          also read from $TOVIREL_APP_PASSWORD
#   --app-host HOST        host part of the account, default %
#   --no-app-user          create no application user
# Data:
#   --products N           default 30000
#   --seed S               default 1
#   --today yyyy-mm-dd     default today
#   --data DIR             where the files are generated or found; default
#                          ${TMPDIR:-/tmp}/tovirel-demochain-vV-N-S-DAY (V: the
#                          generator's --version)
#   --demochain PATH       the generator; default build/dev/bin/demochain
#   --regenerate           generate even when DIR already holds the files
#
# Prints "figure demo_generate = ... s" and "figure demo_load = ... s" lines.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)

socket='' host='' port='' admin_user=root admin_password=${TOVIREL_ADMIN_PASSWORD:-}
database=tovirel app_user=analog app_password=${TOVIREL_APP_PASSWORD:-tuqvex} app_host='%'
make_user=1 products=30000 seed=1 today=$(date +%F) data='' regenerate=0
demochain=$root/build/dev/bin/demochain

die() { echo "load-demo.sh: $*" >&2; exit 2; }
while [ $# -gt 0 ]; do
  case "$1" in
    --socket) socket=${2:?}; shift 2 ;;
    --host) host=${2:?}; shift 2 ;;
    --port) port=${2:?}; shift 2 ;;
    --admin-user) admin_user=${2:?}; shift 2 ;;
    --admin-password) admin_password=${2-}; shift 2 ;;
    --database) database=${2:?}; shift 2 ;;
    --app-user) app_user=${2:?}; shift 2 ;;
    --app-password) app_password=${2-}; shift 2 ;;
    --app-host) app_host=${2:?}; shift 2 ;;
    --no-app-user) make_user=0; shift ;;
    --products) products=${2:?}; shift 2 ;;
    --seed) seed=${2:?}; shift 2 ;;
    --today) today=${2:?}; shift 2 ;;
    --data) data=${2:?}; shift 2 ;;
    --demochain) demochain=${2:?}; shift 2 ;;
    --regenerate) regenerate=1; shift ;;
    -h|--help) sed -n '2,30p' "$0"; exit 0 ;;
    *) die "unknown argument: $1" ;;
  esac
done

[[ $products =~ ^[0-9]+$ ]] || die "--products needs a number"
[[ $seed =~ ^[0-9]+$ ]] || die "--seed needs a number"
[[ $today =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}$ ]] || die "--today needs yyyy-mm-dd"
[ -n "$socket" ] || [ -n "$port" ] || die "give --socket PATH or --port N"
[ -n "$database" ] || die "--database must not be empty"
[ -x "$demochain" ] || die "no demochain binary at $demochain (build it or pass --demochain)"
version=$("$demochain" --version | awk '{ print $NF }')
[ -n "$data" ] || data=${TMPDIR:-/tmp}/tovirel-demochain-v$version-$products-$seed-$today

client=(mariadb --no-defaults --default-character-set=utf8mb4 --local-infile=1 -u "$admin_user")
if [ -n "$socket" ]; then
  client+=(--protocol=socket -S "$socket")
else
  client+=(--protocol=tcp -h "${host:-127.0.0.1}" -P "$port")
fi
# The password goes through the environment, not the command line.
export MYSQL_PWD=$admin_password

# A value as an SQL string literal (backslash escapes are on in the default mode).
sql_quote() {
  local s=${1//\\/\\\\}
  s=${s//\'/\\\'}
  printf "'%s'" "$s"
}
ident=\`${database//\`/\`\`}\`

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

t0=$(now)
if [ "$regenerate" -eq 1 ] || [ ! -f "$data/load.sql" ]; then
  rm -rf "$data.partial"
  "$demochain" --products "$products" --seed "$seed" --today "$today" --out "$data.partial" >/dev/null
  rm -rf "$data"
  mv "$data.partial" "$data"
fi
t1=$(now)

"${client[@]}" -e "DROP DATABASE IF EXISTS $ident; CREATE DATABASE $ident CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci"
"${client[@]}" "$database" <"$here/central.sql"
(cd "$data" && "${client[@]}" "$database" <load.sql >/dev/null) # the statistics table of ANALYZE is of no interest
t2=$(now)

if [ "$make_user" -eq 1 ]; then
  {
    printf 'SET @app_db = %s, @app_user = %s, @app_host = %s, @app_password = %s;\n' \
      "$(sql_quote "$database")" "$(sql_quote "$app_user")" "$(sql_quote "$app_host")" \
      "$(sql_quote "$app_password")"
    cat "$here/grants.sql"
  } | "${client[@]}" "$database"
fi

echo "figure demo_generate = $(elapsed "$t0" "$t1") s"
echo "figure demo_load = $(elapsed "$t1" "$t2") s"
echo "demo chain of $products products in database $database (data in $data)"
