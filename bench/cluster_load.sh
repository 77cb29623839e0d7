#!/usr/bin/env bash
# Board queries through HAProxy (three instances, board reads on the streaming replica) side by side
# with one instance asked directly, a million players on one board, measured with wrk.
# Usage: bench/cluster_load.sh [players] [seconds]
#   (after ./test or tools/setup.sh has built build/; note the load average it prints beside the figures)
set -euo pipefail
cd "$(dirname "$0")/.."
N=${1:-1000000}
SECS=${2:-10}
BUILD=$PWD/build
DIR=$(mktemp -d)
WORK=$(mktemp -d)
trap 'tools/cluster.sh stop "$DIR"; rm -rf "$WORK"' EXIT

OFFROAD_BUILD=$BUILD tools/cluster.sh start "$DIR" -- --threads 64 --workers 1 --address-rate 2000000000 >/dev/null
# shellcheck disable=SC1091
. "$DIR/cluster.env"
"$BUILD/service_seed" "$N" postgres "$PRIMARY_URL"
# The replica has it all before anything is measured.
PSQL=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)/psql
until [ "$("$PSQL" -Atq "$REPLICA_URL" -c "SELECT COUNT(*) FROM best WHERE board = 1")" = "$N" ]; do sleep 0.5; done

for view in rank around board top; do
  case $view in
  rank) path='"/v1/boards/1/rank?player=" .. math.random(1, '"$N"')' ;;
  around) path='"/v1/boards/1/around?player=" .. math.random(1, '"$N"')' ;;
  board) path='"/v1/boards/1?player=" .. math.random(1, '"$N"')' ;;
  top) path='"/v1/boards/1"' ;;
  esac
  printf 'math.randomseed(7)\nrequest = function() return wrk.format("GET", %s) end\n' "$path" >"$WORK/$view.lua"
done

measure() { # name, url
  # A few seconds first, so each instance has its connections opened and its statements prepared.
  wrk -t4 -c32 -d3s -s "$WORK/board.lua" "$2" >/dev/null
  for view in rank around top board; do
    echo "== $1, $view ($N players; load average $(cut -d' ' -f1-3 /proc/loadavg))"
    wrk -t4 -c32 -d"${SECS}s" --latency -s "$WORK/$view.lua" "$2" | grep -E "Requests/sec|  (50|99)%"
  done
}
measure "through HAProxy, 3 instances, reads on the replica" "$URL"
measure "one instance directly, reads on the replica" "$INSTANCE1_URL"
echo "== where the board reads went (instance 1)"
curl -s "$INSTANCE1_URL/metrics" | grep '^offroad_board_reads_total'
