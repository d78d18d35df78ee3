#!/usr/bin/env bash
# A private MariaDB server for tests, benchmarks and the demo: its own data
# folder, 127.0.0.1 on a free port plus a socket, never the system's instance.
#
#   mariadb.sh start DIR   start (creating DIR's data on first use); prints
#                          shell assignments: MYSQL_PORT, MYSQL_SOCKET, MYSQL_PID
#   mariadb.sh stop DIR    stop the server started in DIR, by its process id
set -euo pipefail

cmd=${1:-}; dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop DIR" >&2; exit 2; }
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
data=$dir/data sock=$dir/mysqld.sock pidf=$dir/mysqld.pid log=$dir/mysqld.err

free_port() {
  local p
  for _ in $(seq 1 50); do
    p=$((20000 + RANDOM % 30000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then echo "$p"; return; fi
  done
  echo "no free port found" >&2; exit 1
}

case "$cmd" in
start)
  if [ -f "$pidf" ] && kill -0 "$(cat "$pidf")" 2>/dev/null; then
    echo "a server already runs in $dir (pid $(cat "$pidf"))" >&2; exit 1
  fi
  user=()
  [ "$(id -u)" -eq 0 ] && user=(--user=root)
  if [ ! -d "$data/mysql" ]; then
    mariadb-install-db --no-defaults "${user[@]}" --datadir="$data" \
      --auth-root-authentication-method=normal --skip-test-db >"$dir/install.log" 2>&1 ||
      { cat "$dir/install.log" >&2; exit 1; }
  fi
  # A port found free may be taken by another starting server before this
  # one binds it: such a start is tried again on another port.
  for attempt in 1 2 3 4 5; do
  port=$(free_port)
  seen=0; [ -f "$log" ] && seen=$(wc -l <"$log")
  # A temporary folder of its own: a starting server deletes every "#sql*"
  # file in its temporary folder, which in a shared /tmp are the internal
  # temporary tables of the servers already running.
  mkdir -p "$dir/tmp"
  # setsid: the server must not take the caller's terminal signals, and the
  # caller stops it by its own pid.
  setsid mariadbd --no-defaults "${user[@]}" --datadir="$data" --tmpdir="$dir/tmp" --socket="$sock" \
    --port="$port" --bind-address=127.0.0.1 --skip-name-resolve --pid-file="$pidf" --log-error="$log" \
    --innodb-buffer-pool-size=256M --innodb-log-file-size=128M \
    --innodb-flush-log-at-trx-commit=2 --skip-log-bin --local-infile=1 \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
    --max-connections=200 </dev/null >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 1 200); do
    if mariadb-admin --no-defaults --socket="$sock" -uroot ping >/dev/null 2>&1; then
      echo "$port" >"$dir/port"
      echo "MYSQL_PORT=$port"
      echo "MYSQL_SOCKET=$sock"
      echo "MYSQL_PID=$pid"
      exit 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if ! kill -0 "$pid" 2>/dev/null && tail -n +$((seen + 1)) "$log" | grep -q "Address already in use"; then continue; fi
  break
  done
  echo "MariaDB did not start; its log:" >&2
  tail -n 30 "$log" >&2 || true
  kill "$pid" 2>/dev/null || true
  exit 1
  ;;
stop)
  [ -f "$pidf" ] || exit 0
  pid=$(cat "$pidf")
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    for _ in $(seq 1 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    kill -0 "$pid" 2>/dev/null && kill -9 "$pid"
  fi
  rm -f "$pidf"
  ;;
*)
  echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
