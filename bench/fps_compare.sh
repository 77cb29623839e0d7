#!/usr/bin/env bash
# Frames per second of today's tree beside an earlier commit, in one run: builds the earlier tree's
# render_fps in a temporary worktree, then runs both in turn under one virtual display (llvmpipe,
# 1280x720) on levels 1, 16 and 27: all threads at High with every lake mirrored, and on two cores
# (LP_NUM_THREADS=2, taskset -c 0,1) at Low, Medium and High with every lake mirrored. Each figure
# is the best of `rounds` runs, taken alternately from the two trees. Wall-clock figures are only
# worth having on a quiet machine.
# Usage: bench/fps_compare.sh [commit] [build-dir] [rounds] [frames]
#   (default: 8421f74, build/, 3 rounds, 60 frames a figure)
set -euo pipefail
cd "$(dirname "$0")/.."
BASE=${1:-8421f74}
BUILD=${2:-build}
ROUNDS=${3:-3}
FRAMES=${4:-60}
JOBS=${OFFROAD_BENCH_JOBS:-6}
LEVELS=(${OFFROAD_BENCH_LEVELS:-1 16 27})

[ -x "$BUILD/render_fps" ] || { echo "no $BUILD/render_fps: build first" >&2; exit 2; }
command -v xvfb-run >/dev/null || { echo "needs xvfb-run (package xvfb)" >&2; exit 2; }

. bench/earlier_tree.sh
build_earlier_tree "$BASE" "$BUILD" "$JOBS" render_fps

# The fps of one row ("High, every mirror", "Medium", "Low") of one run.
fps() { # dir row level threads(empty: all) cores(empty: all)
    local dir=$1 row=$2 level=$3 threads=$4 cores=$5 only
    only=${row%%,*}
    local cmd=(./render_fps "$FRAMES" --quick --only "$only" --level "$level")
    [ -n "$cores" ] && cmd=(taskset -c "$cores" "${cmd[@]}")
    (cd "$dir" && env ${threads:+LP_NUM_THREADS=$threads} xvfb-run -a -s "-screen 0 1280x720x24" "${cmd[@]}" 2>/dev/null ||
        true) | awk -v row="$row" 'index($0, "  " row " ") == 1 { sub("^  " row " *", ""); print $1 }'
}
best() { sort -g | tail -1; }

printf '| level | setting | fps before | fps now | goal |\n|---|---|---|---|---|\n'
for level in "${LEVELS[@]}"; do
    for setting in "High, every mirror|||60" "Low|2|0,1|60" "Medium|2|0,1|30" "High, every mirror|2|0,1|20"; do
        IFS='|' read -r row threads cores goal <<<"$setting"
        old=() new=()
        for ((r = 0; r < ROUNDS; ++r)); do
            old+=("$(fps "$OLD/build" "$row" "$level" "$threads" "$cores")")
            new+=("$(fps "$BUILD" "$row" "$level" "$threads" "$cores")")
        done
        where=${threads:+2 cores}
        printf '| %s | %s, %s | %s | %s | %s |\n' "$level" "${where:-15 threads}" "$row" \
            "$(printf '%s\n' "${old[@]}" | best)" "$(printf '%s\n' "${new[@]}" | best)" "$goal"
    done
done
