#!/usr/bin/env bash
# A private three-node MariaDB Galera cluster for tests and benchmarks, on
# loopback ports of its own, never the system's instance. Each node has its
# own data folder (DIR/node1 …), SQL port and socket, group-communication,
# incremental-transfer and snapshot ports; all name the same gcomm:// list.
#
#   galera.sh start DIR        create and start the cluster (node 1 starts it,
#                              2 and 3 join with a snapshot); prints shell
#                              assignments: GALERA_PORTS (host:port,…),
#                              GALERA_SOCKETS (space-separated), GALERA_PIDS
#   galera.sh stop DIR         stop every node started in DIR, by its pid
#   galera.sh kill DIR N       kill node N at once (SIGKILL), as a crash would
#   galera.sh restart DIR N    start node N again; returns once it is synced
#   galera.sh wait DIR N       wait until node N is synced and in the primary
#                              component with every running node
#
# The cluster's addresses are kept in DIR/cluster.env, so that kill and
# restart find them again; DIR/ports holds the nodes' host:port list.
set -euo pipefail

cmd=${1:-}; dir=${2:-}; node=${3:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop|kill|restart|wait DIR [N]" >&2; exit 2; }
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
env_file=$dir/cluster.env
provider=/usr/lib/galera/libgalera_smm.so
nodes=3

user=()
[ "$(id -u)" -eq 0 ] && user=(--user=root)

# Below the system's range of outgoing ports, where a client's connection
# could take a port between the check here and the node's bind.
low=$(cut -f1 /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || echo 32768)
[ "$low" -gt 21000 ] 2>/dev/null || low=32768
free_port() {
  local p
  for _ in $(seq 1 100); do
    p=$((20000 + RANDOM % (low - 20004)))
    # Each node needs its SQL port and the three next to it.
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null &&
       ! (exec 3<>"/dev/tcp/127.0.0.1/$((p + 1))") 2>/dev/null &&
       ! (exec 3<>"/dev/tcp/127.0.0.1/$((p + 2))") 2>/dev/null &&
       ! (exec 3<>"/dev/tcp/127.0.0.1/$((p + 3))") 2>/dev/null; then
      echo "$p"; return
    fi
  done
  echo "no free port found" >&2; exit 1
}

sql() { # node, statement
  mariadb --no-defaults --socket="$dir/node$1/mysqld.sock" -uroot -N -B -e "$2" 2>/dev/null
}

synced() { # node: 0 when synced and primary
  local state
  state=$(sql "$1" "SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME IN ('WSREP_LOCAL_STATE_COMMENT','WSREP_CLUSTER_STATUS','WSREP_READY') ORDER BY VARIABLE_NAME" | tr '\n' ' ') || return 1
  [ "$state" = "Primary Synced ON " ]
}

start_node() { # node, extra options…
  local n=$1; shift
  local nd=$dir/node$n
  local base=${PORTS[$((n - 1))]}
  mkdir -p "$nd/tmp"
  if [ ! -d "$nd/data/mysql" ] && [ "$n" = 1 ]; then
    mariadb-install-db --no-defaults "${user[@]}" --datadir="$nd/data" \
      --auth-root-authentication-method=normal --skip-test-db >"$nd/install.log" 2>&1 ||
      { cat "$nd/install.log" >&2; exit 1; }
  fi
  mkdir -p "$nd/data"
  # Ports: SQL base, group communication +1, incremental transfer +2,
  # snapshot transfer +3. A defaults file of the node's own rather than
  # --no-defaults: the snapshot scripts read their settings from the file
  # the server was started with, and would otherwise read the system's.
  cat >"$nd/my.cnf" <<EOF2
[mysqld]
datadir=$nd/data
tmpdir=$nd/tmp
socket=$nd/mysqld.sock
port=$base
bind-address=127.0.0.1
skip-name-resolve
pid-file=$nd/mysqld.pid
log-error=$nd/mysqld.err
innodb-buffer-pool-size=256M
innodb-log-file-size=128M
innodb-flush-log-at-trx-commit=2
local-infile=1
character-set-server=utf8mb4
collation-server=utf8mb4_general_ci
max-connections=600
binlog-format=ROW
default-storage-engine=InnoDB
innodb-autoinc-lock-mode=2
wsrep-on=ON
wsrep-provider=$provider
wsrep-cluster-name=tovirel-test
wsrep-cluster-address=gcomm://$GCOMM
wsrep-node-name=node$n
wsrep-node-address=127.0.0.1:$((base + 1))
wsrep-node-incoming-address=127.0.0.1:$base
wsrep-provider-options="gmcast.listen_addr=tcp://127.0.0.1:$((base + 1));ist.recv_addr=127.0.0.1:$((base + 2));evs.suspect_timeout=PT3S;evs.inactive_timeout=PT6S;evs.install_timeout=PT6S"
wsrep-sst-receive-address=127.0.0.1:$((base + 3))
wsrep-sst-method=mariabackup
wsrep-sst-auth=root:
wsrep-slave-threads=4
[sst]
sst-syslog=0
[mysqld_safe]
EOF2
  # setsid: the node must not take the caller's terminal signals; the
  # caller stops it by its own pid.
  setsid mariadbd --defaults-file="$nd/my.cnf" "${user[@]}" "$@" </dev/null >/dev/null 2>&1 &
  echo $! >"$nd/launch.pid"
}

wait_synced() { # node
  local nd=$dir/node$1 pid
  pid=$(cat "$nd/launch.pid")
  for _ in $(seq 1 1200); do
    synced "$1" && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "Galera node $1 did not join; its log:" >&2
  tail -n 40 "$nd/mysqld.err" >&2 || true
  return 1
}

stop_node() { # node
  local nd=$dir/node$1 pid
  [ -f "$nd/launch.pid" ] || return 0
  pid=$(cat "$nd/launch.pid")
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    for _ in $(seq 1 400); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    kill -0 "$pid" 2>/dev/null && kill -9 "$pid"
  fi
  rm -f "$nd/launch.pid"
}

load_env() {
  [ -f "$env_file" ] || { echo "no cluster in $dir" >&2; exit 1; }
  # shellcheck disable=SC1090
  source "$env_file"
  read -r -a PORTS <<<"$PORT_LIST"
}

case "$cmd" in
start)
  for n in $(seq 1 $nodes); do
    if [ -f "$dir/node$n/launch.pid" ] && kill -0 "$(cat "$dir/node$n/launch.pid")" 2>/dev/null; then
      echo "a cluster already runs in $dir" >&2; exit 1
    fi
  done
  # A port that another server took meanwhile fails a node's start: the
  # whole cluster is started again, on other ports, a few times.
  started=0
  for attempt in 1 2 3; do
    PORTS=()
    while [ ${#PORTS[@]} -lt $nodes ]; do
      p=$(free_port)
      dup=0
      for q in "${PORTS[@]}"; do [ $((p - q)) -lt 4 ] && [ $((q - p)) -lt 4 ] && dup=1; done
      [ $dup = 0 ] && PORTS+=("$p")
    done
    GCOMM=$(for p in "${PORTS[@]}"; do printf '127.0.0.1:%s,' $((p + 1)); done)
    GCOMM=${GCOMM%,}
    printf 'PORT_LIST="%s"\nGCOMM="%s"\n' "${PORTS[*]}" "$GCOMM" >"$env_file"
    ok=1
    start_node 1 --wsrep-new-cluster
    wait_synced 1 || ok=0
    # The joiners one after the other: two snapshots from one donor at once
    # leave one of them waiting for the donor anyway.
    for n in $(seq 2 $nodes); do
      [ $ok = 1 ] || break
      start_node "$n"
      wait_synced "$n" || ok=0
    done
    if [ $ok = 1 ]; then started=1; break; fi
    for n in $(seq $nodes -1 1); do stop_node "$n"; done
    for n in $(seq 2 $nodes); do rm -rf "$dir/node$n/data"; done
    rm -f "$dir/node1/data/grastate.dat" "$dir/node1/data/gvwstate.dat"
    echo "starting the cluster again (attempt $attempt failed)" >&2
  done
  [ $started = 1 ] || exit 1
  ports="" sockets="" pids=""
  for n in $(seq 1 $nodes); do
    ports+="127.0.0.1:${PORTS[$((n - 1))]},"
    sockets+="$dir/node$n/mysqld.sock "
    pids+="$(cat "$dir/node$n/launch.pid") "
  done
  echo "${ports%,}" >"$dir/ports"
  echo "GALERA_PORTS=${ports%,}"
  echo "GALERA_SOCKETS='${sockets% }'"
  echo "GALERA_PIDS='${pids% }'"
  ;;
stop)
  [ -f "$env_file" ] || exit 0
  for n in $(seq $nodes -1 1); do stop_node "$n"; done
  ;;
kill)
  [ -n "$node" ] || { echo "usage: $0 kill DIR N" >&2; exit 2; }
  load_env
  pid=$(cat "$dir/node$node/launch.pid")
  kill -9 "$pid" 2>/dev/null || true
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  rm -f "$dir/node$node/launch.pid"
  ;;
restart)
  [ -n "$node" ] || { echo "usage: $0 restart DIR N" >&2; exit 2; }
  load_env
  if [ -f "$dir/node$node/launch.pid" ] && kill -0 "$(cat "$dir/node$node/launch.pid")" 2>/dev/null; then
    echo "node $node runs already" >&2; exit 1
  fi
  start_node "$node"
  wait_synced "$node"
  ;;
wait)
  [ -n "$node" ] || { echo "usage: $0 wait DIR N" >&2; exit 2; }
  load_env
  wait_synced "$node"
  ;;
*)
  echo "usage: $0 start|stop|kill|restart|wait DIR [N]" >&2; exit 2 ;;
esac
