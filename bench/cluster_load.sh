#!/usr/bin/env bash
# Board queries through HAProxy (three instances, board reads on the streaming replica) side by side
# with one instance asked directly, a million players on one board, measured with wrk while a stream
# of submissions is verified; then verification throughput with one instance and with three.
# Usage: bench/cluster_load.sh [players] [seconds] [all|boards|verify]
#   (after ./test or tools/setup.sh has built build/; note the load average it prints beside the figures)
set -euo pipefail
cd "$(dirname "$0")/.."
N=${1:-1000000}
SECS=${2:-10}
WHAT=${3:-all}
BUILD=$PWD/build
DIR=$(mktemp -d)
WORK=$(mktemp -d)
trap 'touch "$WORK/stop"; tools/cluster.sh stop "$DIR" >/dev/null 2>&1 || true; rm -rf "$WORK"' EXIT

# Accounts are made by the hundred here: their tokens get the cheapest slow hash.
export OFFROAD_TOKEN_HASH_OPS=1 OFFROAD_TOKEN_HASH_MEM=8192
SERVER=(--threads 64 --connections 100000 --address-rate 1000000000 --submit-rate 1000 --accept-autopilot)

# The autopilot's runs of levels 1-4, as submissions: with --accept-autopilot each new player's copy
# is verified as their own.
for level in 1 2 3 4; do
  "$BUILD/offroad" --headless --level "$level" --record "$WORK/l$level.replay" --data-dir "$WORK/rec" >/dev/null 2>&1
  printf '{"replay":"%s"}' "$(base64 -w0 "$WORK/l$level.replay")" >"$WORK/l$level.json"
done
account() { # url, name: prints the new account's token
  curl -s -w '\n' -H 'Content-Type: application/json' -d "{\"name\":\"$2\"}" "$1/v1/accounts" |
    sed -n 's/.*"token":"\([^"]*\)".*/\1/p'
}
submit() { # url, token, level: prints the answer's status
  curl -s -o /dev/null -w '%{http_code}\n' -H "Authorization: Bearer $2" -H 'Content-Type: application/json' \
    --data-binary "@$WORK/l$3.json" "$1/v1/scores"
}

boards() {
  OFFROAD_BUILD=$BUILD tools/cluster.sh start "$DIR" -- "${SERVER[@]}" --workers 1 >/dev/null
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

  # Beside the reads, new players submit runs one after another, through HAProxy, until told to stop.
  stream() {
    local n=0 token
    while [ ! -e "$WORK/stop" ]; do
      n=$((n + 1))
      token=$(account "$URL" "stream$1x$n")
      submit "$URL" "$token" $((n % 4 + 1)) >>"$WORK/stream.codes"
    done
  }
  : >"$WORK/stream.codes"
  for s in 1 2; do stream "$s" & done

  measure() { # name, url
    # A few seconds first, so each instance has its connections opened and its statements prepared.
    wrk -t4 -c32 -d3s -s "$WORK/board.lua" "$2" >/dev/null
    for view in rank around top board; do
      echo "== $1, $view ($N players; load average $(cut -d' ' -f1-3 /proc/loadavg))"
      wrk -t4 -c32 -d"${SECS}s" --latency -s "$WORK/$view.lua" "$2" | grep -E "Requests/sec|Non-2xx|  (50|99)%"
    done
  }
  measure "through HAProxy, 3 instances, reads on the replica" "$URL"
  measure "one instance directly, reads on the replica" "$INSTANCE1_URL"
  touch "$WORK/stop"
  wait
  echo "== the submission stream beside them: answers by status"
  sort "$WORK/stream.codes" | uniq -c
  echo "== where the board reads went (instance 1)"
  curl -s "$INSTANCE1_URL/metrics" | grep '^offroad_board_reads_total'
  tools/cluster.sh stop "$DIR"
}

# Verification throughput: RUNS new players each submit one run at once (16 at a time), through
# HAProxy, to one instance and then to three, each instance with WORKERS verify workers.
verify() {
  local runs=${RUNS:-96} workers=${WORKERS:-2}
  for instances in 1 3; do
    OFFROAD_INSTANCES=$instances OFFROAD_BUILD=$BUILD tools/cluster.sh start "$DIR" -- "${SERVER[@]}" \
      --workers "$workers" --queue 100000 >/dev/null
    # shellcheck disable=SC1091
    . "$DIR/cluster.env"
    for i in $(seq "$runs"); do account "$URL" "verify$instances-$i"; done >"$WORK/tokens"
    # Warm: each instance's workers load the levels once.
    for i in $(seq $((instances * workers * 2))); do submit "$URL" "$(account "$URL" "warm$instances-$i")" 1; done >/dev/null
    export -f submit
    export WORK
    local start end
    start=$(date +%s.%N)
    awk '{ print NR % 4 + 1, $0 }' "$WORK/tokens" |
      xargs -P 16 -n 2 bash -c 'submit "$0" "$2" "$1"' "$URL" >"$WORK/verify.codes"
    end=$(date +%s.%N)
    echo "== $instances instance(s), $workers workers each: $runs runs in $(echo "$end - $start" | bc) s:" \
      "$(echo "scale=1; $runs / ($end - $start)" | bc) runs/s (load average $(cut -d' ' -f1-3 /proc/loadavg))"
    sort "$WORK/verify.codes" | uniq -c
    tools/cluster.sh stop "$DIR"
  done
}

case $WHAT in
boards) boards ;;
verify) verify ;;
*) boards && verify ;;
esac
