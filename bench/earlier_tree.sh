# shellcheck shell=bash
# Sourced by the side-by-side benchmarks: builds targets of an earlier commit in a worktree of its own,
# with this build's build type, and sets OLD to the folder holding its tree/ and build/.
# OFFROAD_BENCH_KEEP=DIR builds the earlier tree there and keeps it for the next run; otherwise it is
# a temporary folder removed when the script exits.
build_earlier_tree() { # base build jobs targets...
    local base=$1 build=$2 jobs=$3
    shift 3
    if [ -n "${OFFROAD_BENCH_KEEP:-}" ]; then
        OLD=$OFFROAD_BENCH_KEEP
        mkdir -p "$OLD"
    else
        OLD=$(mktemp -d)
        cleanup() {
            git worktree remove --force "$OLD/tree" >/dev/null 2>&1 || true
            rm -rf "$OLD"
        }
        trap cleanup EXIT
    fi
    [ -d "$OLD/tree" ] || git worktree add --detach "$OLD/tree" "$base" >/dev/null 2>&1
    echo "building $(git rev-parse --short "$base") in $OLD ($*)..." >&2
    cmake -S "$OLD/tree" -B "$OLD/build" \
        -DCMAKE_BUILD_TYPE="$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")" >/dev/null
    cmake --build "$OLD/build" -j "$jobs" --target "$@" >/dev/null
}
