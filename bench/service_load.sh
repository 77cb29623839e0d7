#!/usr/bin/env bash
# Board and rank queries against a running offroad-server with a million players on one board, on
# SQLite and on PostgreSQL (a throw-away cluster), measured with wrk.
# Usage: bench/service_load.sh [players] [seconds] [all|boards|verify]
#   (after ./test or tools/setup.sh has built build/; run it as `taskset -c 2-14 bench/service_load.sh`
#   on a shared machine, and note the load average it prints beside the figures)
set -euo pipefail
cd "$(dirname "$0")/.."
N=${1:-1000000}
SECS=${2:-10}
WHAT=${3:-all}
BUILD=$PWD/build
WORK=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$WORK"' EXIT

# rank: the rank view alone; board: the whole board as the game asks for it (top 100, the rows around
# the player and the rank); top: the board without a player; page and player: the web pages.
# A wrk script asking for `prefix` followed by a random player (the same players every run).
randomPlayers() { # script name, prefix
  cat > "$WORK/$1.lua" <<LUA
math.randomseed(7)
request = function()
  return wrk.format("GET", "$2" .. math.random(1, $N))
end
LUA
}
randomPlayers rank "/v1/boards/1/rank?player="
randomPlayers board "/v1/boards/1?player="
cat > "$WORK/top.lua" <<LUA
request = function() return wrk.format("GET", "/v1/boards/1") end
LUA
# The public site: the board's page (top 100 as HTML), and a player's page (a rank on every board).
cat > "$WORK/page.lua" <<LUA
request = function() return wrk.format("GET", "/boards/1") end
LUA
randomPlayers player "/players/"

run() { # name, then the server's database options
  local name=$1; shift
  "$BUILD/offroad-server" --port 0 --threads 64 --workers 1 --address-rate 1000000000 "$@" \
    > "$WORK/$name.out" 2> "$WORK/$name.log" &
  for _ in $(seq 50); do grep -q listening "$WORK/$name.out" && break; sleep 0.1; done
  local port
  port=$(sed -n 's/^listening on [^:]*:\([0-9]*\).*/\1/p' "$WORK/$name.out")
  # A few seconds first, as a server that has been up a while: its pool of connections opened, their
  # statements prepared and their pages mapped. Not counted.
  wrk -t4 -c32 -d3s -s "$WORK/board.lua" "http://127.0.0.1:$port" > /dev/null
  for script in rank board top page player; do
    echo "== $name, $script ($N players; load average $(cut -d' ' -f1-3 /proc/loadavg))"
    wrk -t4 -c32 -d"${SECS}s" --latency -s "$WORK/$script.lua" "http://127.0.0.1:$port" |
      grep -E "Requests/sec|  (50|90|99)%"
  done
  kill %% 2>/dev/null || true
  wait 2>/dev/null || true
}

# Verification: replays of the autopilot's runs of levels 1-8, submitted one after another to one
# verifier process, so the rate is per core.
verify() {
  mkdir -p "$WORK/verify"
  "$BUILD/offroad-server" --port 0 --workers 1 --accept-autopilot --submit-rate 1000 --data-dir "$WORK/verify" \
    > "$WORK/verify.out" 2> "$WORK/verify.log" &
  for _ in $(seq 50); do grep -q listening "$WORK/verify.out" && break; sleep 0.1; done
  local port token game=0 start end
  port=$(sed -n 's/^listening on [^:]*:\([0-9]*\).*/\1/p' "$WORK/verify.out")
  token=$(curl -s -H 'Content-Type: application/json' -d '{"name":"bench"}' "http://127.0.0.1:$port/v1/accounts" |
    sed -n 's/.*"token":"\([^"]*\)".*/\1/p')
  for level in 1 2 3 4 5 6 7 8; do
    "$BUILD/offroad" --headless --level "$level" --record "$WORK/l$level.replay" --data-dir "$WORK/rec" > /dev/null 2>&1
    printf '{"replay":"%s"}' "$(base64 -w0 "$WORK/l$level.replay")" > "$WORK/l$level.json"
  done
  # Signed in first: the token's slow hash is checked once per instance and then kept a while, and
  # that is sign-in's cost, not verification's.
  curl -s -o /dev/null -H "Authorization: Bearer $token" "http://127.0.0.1:$port/v1/boards/1/rank"
  # The verifier's own CPU time too: on a shared machine its wall time is partly other people's work.
  local worker cpu0 cpu1
  worker=$(pgrep -P "$!" | head -1)
  cpu0=$(awk '{ print $14 + $15 }' "/proc/$worker/stat")
  start=$(date +%s.%N)
  for level in 1 2 3 4 5 6 7 8; do
    ms=$(curl -s -H 'Content-Type: application/json' -H "Authorization: Bearer $token" \
      --data-binary @"$WORK/l$level.json" "http://127.0.0.1:$port/v1/scores" | sed -n 's/.*"time_ms":\([0-9]*\).*/\1/p')
    game=$((game + ${ms:-0}))
  done
  end=$(date +%s.%N)
  cpu1=$(awk '{ print $14 + $15 }' "/proc/$worker/stat")
  echo "== verification: 8 replays, $((game / 1000)) s of game time, one verifier (load average $(cut -d" " -f1-3 /proc/loadavg))"
  awk -v g="$game" -v s="$start" -v e="$end" 'BEGIN { printf "   end to end (curl included): %.1f submissions/s per core, %.0f game seconds per wall second\n", 8 / (e - s), g / 1000 / (e - s) }'
  # The server's own time for each, from its request log: verification, the database and the answer.
  sleep 0.3
  grep " POST /v1/scores 200 " "$WORK/verify.log" | sed 's/.* \([0-9.]*\)ms$/\1/' |
    awk -v g="$game" '{ ms += $1 } END { printf "   in the server: %.1f submissions/s per core, %.0f game seconds per wall second (%.1f ms each)\n", NR / (ms / 1000), g / ms, ms / NR }'
  awk -v g="$game" -v c="$((cpu1 - cpu0))" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "   the verifier'"'"'s CPU time: %.1f submissions per CPU second, %.0f game seconds per CPU second\n", 8 / (c / hz), g / 1000 / (c / hz) }'
  kill %% 2>/dev/null || true
  wait 2>/dev/null || true
}
[ "$WHAT" = boards ] || verify
[ "$WHAT" = verify ] && exit 0

mkdir -p "$WORK/sqlite"
"$BUILD/service_seed" "$N" sqlite "$WORK/sqlite/service.db"
run sqlite --data-dir "$WORK/sqlite"

if command -v pg_virtualenv >/dev/null; then
  export BUILD WORK N SECS
  pg_virtualenv -t bash -c "$(declare -f run); '$BUILD/service_seed' $N postgres 'dbname=postgres' && run postgres --database 'dbname=postgres'"
fi
