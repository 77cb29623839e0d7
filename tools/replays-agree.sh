#!/usr/bin/env bash
# Every level's autopilot replay reproduces across processes and across builds: for each level, the
# normal build records the autopilot's run, another process of it plays the replay back, and the
# sanitizer build (built with `OFFROAD_BUILD_TYPE=Asan ./test` or tools/setup.sh build-asan Asan)
# records the same run byte for byte and plays the normal build's replay back, as the normal build
# plays its one. Prints a line per level and exits 1 when any disagrees.
# Usage: tools/replays-agree.sh [normal-build] [sanitizer-build] [jobs] [levels...]
set -euo pipefail
cd "$(dirname "$0")/.."
NORMAL=${1:-build}
ASAN=${2:-build-asan}
JOBS=${3:-4}
shift $(($# < 3 ? $# : 3))
for b in "$NORMAL" "$ASAN"; do
    [ -x "$b/offroad" ] || { echo "no $b/offroad: build it first" >&2; exit 2; }
done
LEVELS=("$@")
if ((${#LEVELS[@]} == 0)); then
    LAST=$("$NORMAL/offroad" --help | sed -n 's/.*--level N .*(1-\([0-9]*\)).*/\1/p')
    mapfile -t LEVELS < <(seq 1 "$LAST")
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export NORMAL ASAN WORK
# Leaks are not what this looks for, and a game exiting on its own leaves none worth a failure here.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

one() {
    local l=$1 d="$WORK/$1" why=()
    mkdir -p "$d"
    "$NORMAL/offroad" --headless --level "$l" --data-dir "$d/n" --record "$d/normal.orr" >"$d/n.log" 2>&1 ||
        why+=("the normal build did not win")
    "$ASAN/offroad" --headless --level "$l" --data-dir "$d/a" --record "$d/asan.orr" >"$d/a.log" 2>&1 ||
        why+=("the sanitizer build did not win")
    cmp -s "$d/normal.orr" "$d/asan.orr" || why+=("the two builds recorded different runs")
    "$NORMAL/offroad" --headless --replay "$d/normal.orr" >/dev/null 2>&1 ||
        why+=("another normal process did not reproduce it")
    "$ASAN/offroad" --headless --replay "$d/normal.orr" >/dev/null 2>&1 ||
        why+=("the sanitizer build did not reproduce the normal one's")
    "$NORMAL/offroad" --headless --replay "$d/asan.orr" >/dev/null 2>&1 ||
        why+=("the normal build did not reproduce the sanitizer one's")
    if ((${#why[@]})); then
        local IFS=';'
        echo "level $l: DISAGREE: ${why[*]}"
    else
        echo "level $l: reproduced ($(stat -c %s "$d/normal.orr") bytes, the same from both builds)"
    fi
}
export -f one

printf '%s\n' "${LEVELS[@]}" | xargs -P "$JOBS" -n 1 bash -c 'one "$0"' | sort -t' ' -k2 -n >"$WORK/out"
cat "$WORK/out"
! grep -q DISAGREE "$WORK/out"
