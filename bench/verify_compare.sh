#!/usr/bin/env bash
# Verified game seconds per second on one core, this tree beside an older commit, in one run: the older
# tree is checked out in a temporary worktree and built with this tree's verify_rate benchmark, then the
# two are run in turn, a few times each, so both see the same machine. When valgrind is there it then
# counts the instructions each spends per verified game second (callgrind, inside the checks only),
# which the machine's load leaves alone, and prints the speed-up beside the goal of 2x.
# Usage: bench/verify_compare.sh [BASE] [TIMES] [-- VERIFY_RATE_ARGS...]   (BASE defaults to main)
#   OFFROAD_BENCH_INSTRUCTIONS=0 skips the count (it takes a few minutes).
#   (after ./test or tools/setup.sh has built build/; note the load average it prints beside the figures)
set -euo pipefail
cd "$(dirname "$0")/.."
BASE=${1:-main}
TIMES=${2:-3}
shift $(($# < 2 ? $# : 2))
[ "${1:-}" = "--" ] && shift
ARGS=("$@")
OLD=$(mktemp -d)
trap 'git worktree remove --force "$OLD/tree" >/dev/null 2>&1 || true; rm -rf "$OLD"' EXIT

git worktree add --detach "$OLD/tree" "$BASE" >/dev/null 2>&1
cp bench/verify_rate.cpp bench/GameStatics.h "$OLD/tree/bench/"
JOBS=$(($(nproc) / 2))
((JOBS >= 1)) || JOBS=1
cmake -S "$OLD/tree" -B "$OLD/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$OLD/build" -j "$JOBS" --target verify_rate >/dev/null
cmake --build build -j "$JOBS" --target verify_rate >/dev/null

rate() { "$1" "${ARGS[@]}" | sed -n 's/.*: \([0-9]*\) game s per second on one core/\1/p'; }
echo "| run | $BASE ($(git rev-parse --short "$BASE")) | this tree ($(git rev-parse --short HEAD)) | load average |"
echo "|---|---|---|---|"
for i in $(seq 1 "$TIMES"); do
  old=$(rate "$OLD/build/verify_rate")
  new=$(rate build/verify_rate)
  echo "| $i | $old | $new | $(cut -d' ' -f1-3 /proc/loadavg) |"
done

[ "${OFFROAD_BENCH_INSTRUCTIONS:-1}" != 0 ] && command -v valgrind >/dev/null || exit 0
# Instructions per verified game second: every check counted (the first of each level as well), over
# the game seconds of all of them.
perGameSecond() {
  local out="$OLD/cg.$$" text game
  text=$(valgrind --tool=callgrind --callgrind-out-file="$out" \
    '--toggle-collect=replay::verifyReplay(replay::Replay const&)' "$1" --rounds 1 "${ARGS[@]}" 2>/dev/null)
  game=$(awk '/first check/ { g += $4 } /^verified:/ { g += $2 } END { print g }' <<<"$text")
  awk -v g="$game" '/^totals:/ { printf "%.3f\n", $2 / g / 1e6 }' "$out"
  rm -f "$out"
}
old=$(perGameSecond "$OLD/build/verify_rate")
new=$(perGameSecond build/verify_rate)
echo
echo "| instructions per verified game second (M) | $BASE | this tree | speed-up |"
echo "|---|---|---|---|"
awk -v o="$old" -v n="$new" 'BEGIN { printf "| callgrind | %.2f | %.2f | %.2fx (goal at least 2x: %s) |\n", o, n, o / n,
  (o / n >= 2 ? "met" : "NOT met") }'
