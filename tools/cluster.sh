#!/usr/bin/env bash
# A whole deployment of the games service on this machine, for tests and benchmarks: a PostgreSQL
# primary and one streaming replica (a base backup on a replication slot), three offroad-server
# instances (writes on the primary, board reads on the replica) and HAProxy in front, all on free ports
# in a folder of their own.
#
# Usage:
#   tools/cluster.sh start DIR [-- SERVER_OPTIONS...]   starts it all; DIR/cluster.env says where
#   tools/cluster.sh stop DIR                           stops it all and removes DIR
#   tools/cluster.sh replica-stop DIR | replica-start DIR
#   tools/cluster.sh check                              exits 77 when haproxy or PostgreSQL is missing
#
# OFFROAD_BUILD (default build/) holds offroad-server; OFFROAD_INSTANCES (default 3) how many instances.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${OFFROAD_BUILD:-$ROOT/build}
INSTANCES=${OFFROAD_INSTANCES:-3}
DEADLINE=${OFFROAD_CLUSTER_DEADLINE:-900} # seconds any one part may take to come up on a loaded machine

PGBIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1 || true)
HAPROXY=$(command -v haproxy || echo /usr/sbin/haproxy)

missing() {
  [ -x "$HAPROXY" ] || { echo "haproxy is not installed (tools/setup.sh installs it)"; return 0; }
  [ -n "$PGBIN" ] && [ -x "$PGBIN/pg_basebackup" ] ||
    { echo "PostgreSQL's server binaries are not installed (tools/setup.sh installs them)"; return 0; }
  return 1
}

# PostgreSQL will not run as root: as root, its programs run as the postgres user.
as_pg() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

wait_for() { # what, then a command that succeeds once it is so
  local what=$1; shift
  local until=$((SECONDS + DEADLINE))
  until "$@" >/dev/null 2>&1; do
    if ((SECONDS > until)); then
      echo "cluster: $what did not come up in ${DEADLINE}s" >&2
      return 1
    fi
    sleep 0.2
  done
}

pg_start() { # data dir, log
  as_pg "$PGBIN/pg_ctl" -D "$1" -l "$2" -w -t "$DEADLINE" start >/dev/null
}

start_instance() { # index
  local i=$1 out="$DIR/server$1.out"
  # HAProxy reaches the instances from 127.0.0.1: its X-Forwarded-For names the player for the limits.
  setsid "$BUILD/offroad-server" --port 0 --database "$PRIMARY_URL" --read-database "$REPLICA_URL" \
    --trusted-proxies 127.0.0.1 --data-dir "$DIR/server$i" "${SERVER_ARGS[@]}" >"$out" 2>"$DIR/server$i.log" </dev/null &
  echo "INSTANCE${i}_PID=$!" >>"$DIR/cluster.env"
  wait_for "instance $i" grep -q '^listening on' "$out"
  local port
  port=$(sed -n 's/^listening on [^:]*:\([0-9]*\).*/\1/p' "$out")
  echo "INSTANCE${i}_URL=http://127.0.0.1:$port" >>"$DIR/cluster.env"
  echo "    server s$i 127.0.0.1:$port check" >>"$DIR/haproxy.cfg"
}

start() {
  if why=$(missing); then
    echo "cluster: $why" >&2
    exit 77
  fi
  mkdir -p "$DIR"
  chmod 755 "$DIR"
  : >"$DIR/cluster.env"
  local pg=$DIR/pg primary_port replica_port lb_port
  mkdir -p "$pg"
  if [ "$(id -u)" -eq 0 ]; then chown postgres "$pg"; fi
  primary_port=$(free_port)
  replica_port=$(free_port)

  as_pg "$PGBIN/initdb" -D "$pg/primary" -U offroad --auth=trust -E UTF8 >"$DIR/initdb.log"
  cat >>"$pg/primary/postgresql.conf" <<CONF
port = $primary_port
listen_addresses = '127.0.0.1'
unix_socket_directories = '$pg'
wal_level = replica
max_wal_senders = 4
max_replication_slots = 4
hot_standby = on
hot_standby_feedback = on
max_connections = 300
CONF
  pg_start "$pg/primary" "$DIR/pg/primary.log"
  echo "PRIMARY_DATA=$pg/primary" >>"$DIR/cluster.env"
  as_pg "$PGBIN/createdb" -h 127.0.0.1 -p "$primary_port" -U offroad offroad
  # The replica: a copy of the primary that follows its WAL through a slot, so the primary keeps
  # what the replica has not yet read even while it is down.
  as_pg "$PGBIN/pg_basebackup" -h 127.0.0.1 -p "$primary_port" -U offroad -D "$pg/replica" \
    -R -C -S offroad_replica -X stream >/dev/null
  echo "port = $replica_port" >>"$pg/replica/postgresql.conf"
  pg_start "$pg/replica" "$DIR/pg/replica.log"
  echo "REPLICA_DATA=$pg/replica" >>"$DIR/cluster.env"
  PRIMARY_URL="postgresql://offroad@127.0.0.1:$primary_port/offroad"
  REPLICA_URL="postgresql://offroad@127.0.0.1:$replica_port/offroad"
  echo "PRIMARY_URL=$PRIMARY_URL" >>"$DIR/cluster.env"
  echo "REPLICA_URL=$REPLICA_URL" >>"$DIR/cluster.env"

  lb_port=$(free_port)
  # Each request gets an id (kept when the caller sent one) that the instance logs beside it; an
  # instance is taken out once it stops being ready and a request that cannot reach it goes to another.
  cat >"$DIR/haproxy.cfg" <<CFG
global
    maxconn 4096
defaults
    mode http
    timeout connect 2s
    timeout client 120s
    timeout server 120s
    timeout http-keep-alive 10s
    retries 3
    option redispatch
    retry-on conn-failure
frontend games
    bind 127.0.0.1:$lb_port
    http-request set-header X-Request-Id %[uuid()] unless { req.hdr(x-request-id) -m found }
    # The balancer is the edge: what a client says of its own address is replaced by what it saw.
    http-request set-header X-Forwarded-For %[src]
    default_backend instances
backend instances
    balance roundrobin
    option httpchk GET /readyz
    default-server inter 250ms fall 2 rise 2
CFG
  for i in $(seq "$INSTANCES"); do start_instance "$i"; done
  setsid "$HAPROXY" -db -f "$DIR/haproxy.cfg" >"$DIR/haproxy.log" 2>&1 </dev/null &
  echo "HAPROXY_PID=$!" >>"$DIR/cluster.env"
  echo "URL=http://127.0.0.1:$lb_port" >>"$DIR/cluster.env"
  wait_for "haproxy" curl -sf "http://127.0.0.1:$lb_port/readyz"
  echo "cluster up: http://127.0.0.1:$lb_port ($INSTANCES instances; $DIR/cluster.env)"
}

stop() {
  [ -f "$DIR/cluster.env" ] || { rm -rf "$DIR"; return 0; }
  local pids
  pids=$(sed -n 's/^\(INSTANCE[0-9]*\|HAPROXY\)_PID=//p' "$DIR/cluster.env")
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  for pid in $pids; do
    local until=$((SECONDS + 30))
    while kill -0 "$pid" 2>/dev/null && ((SECONDS < until)); do sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  for data in "$DIR/pg/replica" "$DIR/pg/primary"; do
    [ -f "$data/postmaster.pid" ] && as_pg "$PGBIN/pg_ctl" -D "$data" -m immediate -w stop >/dev/null 2>&1 || true
  done
  rm -rf "$DIR"
}

CMD=${1:-}
DIR=${2:-}
case "$CMD" in
check)
  if why=$(missing); then
    echo "$why"
    exit 77
  fi
  ;;
start)
  [ -n "$DIR" ] || { echo "usage: $0 start DIR [-- SERVER_OPTIONS...]" >&2; exit 2; }
  shift 2
  [ "${1:-}" = "--" ] && shift
  SERVER_ARGS=("$@")
  DIR=$(mkdir -p "$DIR" && cd "$DIR" && pwd)
  start
  ;;
stop) stop ;;
replica-stop) as_pg "$PGBIN/pg_ctl" -D "$DIR/pg/replica" -m fast -w stop >/dev/null ;;
replica-start) pg_start "$DIR/pg/replica" "$DIR/pg/replica.log" ;;
*)
  sed -n '2,13p' "$0" >&2
  exit 2
  ;;
esac
