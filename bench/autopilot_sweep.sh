#!/usr/bin/env bash
# Drives every level with every vehicle headless (the autopilot at the wheel) and prints one table:
# the time driven and whether it won, a line per level, a column per vehicle.
# Usage: bench/autopilot_sweep.sh [build-dir] [jobs]   (OFFROAD_SWEEP_LEVELS="1 5 9" for a few)
set -euo pipefail
BUILD=${1:-build}
JOBS=${2:-6}
GAME="$BUILD/offroad"
[ -x "$GAME" ] || { echo "no $GAME: build first" >&2; exit 2; }
LAST=$("$GAME" --help | sed -n 's/.*--level N .*(1-\([0-9]*\)).*/\1/p')
LEVELS=${OFFROAD_SWEEP_LEVELS:-$(seq 1 "$LAST")}
VEHICLES=$(seq 0 4)
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT

run() { # level vehicle: one line "level vehicle result seconds resets"
    local l=$1 v=$2 dir
    dir=$(mktemp -d -p "$OUT")
    local log
    log=$("$GAME" --headless --level "$l" --vehicle "$v" --data-dir "$dir" 2>&1 || true)
    local won resets
    won=$(sed -n 's/.*Level [0-9]* won after \([0-9.]*\) s driven.*/\1/p' <<<"$log" | head -1)
    resets=$(grep -c "back upright on its route" <<<"$log" || true)
    if [ -n "$won" ]; then echo "$l $v won $won $resets"; else echo "$l $v lost - $resets"; fi
    rm -rf "$dir"
}
export -f run
export GAME OUT

for l in $LEVELS; do for v in $VEHICLES; do echo "$l $v"; done; done |
    xargs -P "$JOBS" -n 2 bash -c 'run "$0" "$1"' >"$OUT/results"

NAMES=("Burrow" "Furrow" "Cairn" "Dunehopper" "Highmoor")
printf '| level |'
for v in $VEHICLES; do printf ' %s |' "${NAMES[$v]}"; done
printf '\n|---|'
for v in $VEHICLES; do printf -- '---|'; done
printf '\n'
for l in $LEVELS; do
    printf '| %s |' "$l"
    for v in $VEHICLES; do
        read -r _ _ res secs resets < <(awk -v l="$l" -v v="$v" '$1 == l && $2 == v' "$OUT/results")
        cell="$secs"
        [ "$res" = won ] || cell="LOST"
        [ "${resets:-0}" -gt 0 ] && cell="$cell (reset ${resets})"
        printf ' %s |' "$cell"
    done
    printf '\n'
done
awk '$3 == "won" {w++} $3 != "won" {lost = lost " " $1 "/" $2} END {printf "won %d of %d;%s\n", w, NR, lost ? " lost (level/vehicle):" lost : " none lost"}' \
    "$OUT/results"
