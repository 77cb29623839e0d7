#!/usr/bin/env bash
# Board queries through HAProxy (three instances, board reads on the streaming replica) side by side
# with one instance asked directly, a million players on one board, measured with wrk while a stream
# of submissions is verified; then verification throughput with one instance and with three. Prints
# tables with the goals beside the figures: every board query under 5 ms at p99 through HAProxy, and
# three instances verifying at least 2.7 times the runs a second of one.
# Usage: bench/cluster_load.sh [players] [seconds] [all|boards|verify]
#   RUNS (default 960) runs are verified for each count of instances; WORKERS verify workers each
#   (default: what leaves three instances the cores beside PostgreSQL, HAProxy and the clients)
#   (after ./test or tools/setup.sh has built build/; figures taken on a busy machine are not valid:
#   note the load average it prints beside them)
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

  # wrk's latency in milliseconds, from "50%  1.23ms" (or us, s).
  ms() { awk -v q="$1%" '$1 == q { v = $2; u = v; gsub(/[0-9.]/, "", u); sub(/[a-z]+$/, "", v);
    f = (u == "us") ? 0.001 : (u == "s") ? 1000 : (u == "m") ? 60000 : 1; printf "%.2f", v * f }'; }
  measure() { # name, url, goal (yes: the 5 ms goal applies)
    # A few seconds first, so each instance has its connections opened and its statements prepared.
    wrk -t4 -c32 -d3s -s "$WORK/board.lua" "$2" >/dev/null
    for view in rank around top board; do
      local out p50 p99 rps bad load
      load=$(cut -d' ' -f1-3 /proc/loadavg)
      out=$(wrk -t4 -c32 -d"${SECS}s" --latency -s "$WORK/$view.lua" "$2")
      p50=$(ms 50 <<<"$out")
      p99=$(ms 99 <<<"$out")
      rps=$(sed -n 's/^Requests\/sec: *\([0-9.]*\).*/\1/p' <<<"$out")
      bad=$(sed -n 's/.*Non-2xx or 3xx responses: *\([0-9]*\).*/\1/p' <<<"$out")
      local verdict="-"
      [ "$3" = yes ] && verdict=$(awk -v p="$p99" 'BEGIN { print ((p < 5) ? "met" : "NOT met") }')
      echo "| $1 | $view | $p50 | $p99 | $rps | ${bad:-0} | $verdict | $load |" >>"$WORK/boards.md"
    done
  }
  {
    echo "| asked | view | p50 (ms) | p99 (ms) | requests/s | refused | goal: p99 under 5 ms | load average |"
    echo "|---|---|---|---|---|---|---|---|"
  } >"$WORK/boards.md"
  measure "through HAProxy, 3 instances, reads on the replica" "$URL" yes
  measure "one instance directly, reads on the replica" "$INSTANCE1_URL" no
  touch "$WORK/stop"
  wait
  echo "== board queries, $N players on one board, $SECS s each, 32 connections, beside a submission stream"
  cat "$WORK/boards.md"
  echo "== the submission stream beside them: answers by status"
  sort "$WORK/stream.codes" | uniq -c
  echo "== where the board reads went (instance 1)"
  curl -s "$INSTANCE1_URL/metrics" | grep '^offroad_board_reads_total'
  tools/cluster.sh stop "$DIR"
}

# Verification throughput: RUNS new players each submit one run, through HAProxy, to one instance and
# then to three, each instance with WORKERS verify workers. Enough are sent at once that every worker
# always has a run waiting: a run is checked in tens of milliseconds, while its answer may reach the
# request on another instance a poll of the queue later, so each worker gets eight in flight.
verify() {
  local cores workers runs inflight
  cores=$(nproc)
  # Three instances' workers, and a core each for PostgreSQL, HAProxy and the clients.
  workers=${WORKERS:-$(((cores - 3) / 3))}
  ((workers >= 1)) || workers=1
  runs=${RUNS:-960}
  {
    echo "| instances | workers each | runs | seconds | runs/s | answers | load average |"
    echo "|---|---|---|---|---|---|---|"
  } >"$WORK/verify.md"
  : >"$WORK/verify.times"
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
    # The same runs in flight for each worker whatever the count of instances: sending three
    # instances' worth to one held every one of its request threads waiting on a verdict, its
    # readiness check went unanswered and the balancer refused the rest (503).
    inflight=$((instances * workers * 8))
    local start end load
    start=$(date +%s.%N)
    awk '{ print NR % 4 + 1, $0 }' "$WORK/tokens" |
      xargs -P "$inflight" -n 2 bash -c 'submit "$0" "$2" "$1"' "$URL" >"$WORK/verify.codes"
    end=$(date +%s.%N)
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    echo "$instances $(echo "$end - $start" | bc)" >>"$WORK/verify.times"
    echo "| $instances | $workers | $runs | $(echo "scale=2; ($end - $start) / 1" | bc) |" \
      "$(echo "scale=1; $runs / ($end - $start)" | bc) | $(sort "$WORK/verify.codes" | uniq -c |
        awk '{ printf "%s%s x %s", (NR > 1 ? ", " : ""), $1, $2 }') | $load |" >>"$WORK/verify.md"
    tools/cluster.sh stop "$DIR"
  done
  echo "== verification through HAProxy, $((workers * 8)) runs in flight for each instance ($cores cores)"
  cat "$WORK/verify.md"
  awk -v runs="$runs" '{ t[$1] = $2 } END {
    r = t[3] > 0 ? t[1] / t[3] : 0
    printf "three instances over one: %.2fx (goal at least 2.7x): %s\n", r, (r >= 2.7 ? "met" : "NOT met") }' \
    "$WORK/verify.times"
}

case $WHAT in
boards) boards ;;
verify) verify ;;
*) boards && verify ;;
esac
