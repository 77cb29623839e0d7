#!/usr/bin/env bash
# Runs the whole suite N times in a row under nice while stress-ng keeps every core busy, and prints a
# line per run and the totals. A test that fails in any run is a defect to fix, not to retry.
# stress-ng sits below the suite (nice 19 against 10): it takes every cycle the suite leaves idle, so
# the cores stay busy without starving the suite into ctest's time limit.
# Usage: tools/stress.sh [N] [LOG_DIR]   (default 20 runs; logs in build/stress/)
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-20}
LOGS=${2:-build/stress}
mkdir -p "$LOGS"
command -v stress-ng >/dev/null || { echo "stress-ng is not installed (apt-get install stress-ng)" >&2; exit 2; }
nice -n 19 stress-ng --cpu "$(nproc)" --quiet &
STRESS=$!
trap 'kill "$STRESS" 2>/dev/null || true' EXIT
green=0
for ((i = 1; i <= RUNS; i++)); do
  start=$(date +%s)
  rc=0
  nice -n 10 ./test >"$LOGS/run-$i.log" 2>&1 || rc=$?
  took=$(($(date +%s) - start))
  summary=$(grep -E '^[0-9]+% tests passed' "$LOGS/run-$i.log" | tail -1 || true)
  load=$(cut -d' ' -f1 /proc/loadavg)
  echo "run $i: exit $rc, ${took} s, load $load, ${summary:-no summary}"
  [ "$rc" -ne 0 ] || green=$((green + 1))
  if [ "$rc" -ne 0 ]; then grep -E '\(Failed\)|\(Timeout\)|\*\*\*' "$LOGS/run-$i.log" | sed 's/^/    /' || true; fi
done
echo "$green of $RUNS runs green"
[ "$green" -eq "$RUNS" ]
