#!/usr/bin/env bash
# The cost of a game second today beside an earlier commit, in one run: builds the earlier tree's
# level_attempt and replay_check in a temporary worktree, then runs both trees' in turn on the same
# levels and prints, per game second, the wall time of the autopilot's attempt and of the replay
# check, and today's over the earlier's (goal: at most 1.25). Wall time on a shared machine is noisy,
# so when valgrind is there it also counts the instructions each takes per game second (callgrind,
# collecting only inside the drive, and inside the check with its scene's loading), which the
# machine's load leaves alone.
# Usage: bench/cost_against.sh [commit] [build-dir] [rounds] [levels...]
#   (default: the commit before the tyre model, build/, 3 rounds, levels 8 and 29)
set -euo pipefail
cd "$(dirname "$0")/.."
BASE=${1:-f6b8d05^}
BUILD=${2:-build}
ROUNDS=${3:-3}
shift $(($# < 3 ? $# : 3))
LEVELS=("$@")
((${#LEVELS[@]})) || LEVELS=(8 29)
JOBS=${OFFROAD_BENCH_JOBS:-6}

for t in level_attempt replay_check; do
    [ -x "$BUILD/$t" ] || { echo "no $BUILD/$t: build first" >&2; exit 2; }
done

. bench/earlier_tree.sh
build_earlier_tree "$BASE" "$BUILD" "$JOBS" level_attempt replay_check

# Wall seconds per game second of one attempt: from "frames N, wall W s, game G s".
attempt() {
    (cd "$1" && ./level_attempt "$2" || true) | sed -n 's/.*wall \([0-9.]*\) s, game \([0-9.]*\) s.*/\1 \2/p' |
        awk '{printf "%.9f\n", $1 / $2}'
}
# And of one replay check: from "check: reproduced, G s of game time in W s wall".
check() {
    (cd "$1" && ./replay_check "$2" || true) |
        sed -n 's/.*check: \([a-z ]*\), \([0-9.]*\) s of game time in \([0-9.]*\) s wall.*/\1|\2 \3/p' |
        awk -F'|' '{split($2, a, " "); printf "%.9f %s\n", a[2] / a[1], ($1 == "reproduced" ? "yes" : "no")}'
}
best() { sort -g | head -1; }

printf '| level | attempt before (ms per game s) | attempt now | now / before | check before (ms per game s) | check now | now / before | reproduced now |\n'
printf '|---|---|---|---|---|---|---|---|\n'
worst=0
for level in "${LEVELS[@]}"; do
    a_old=() a_new=() c_old=() c_new=() rep=yes
    for ((r = 0; r < ROUNDS; ++r)); do # in turn, so a change of the machine's load falls on both
        a_old+=("$(attempt "$OLD/build" "$level")")
        a_new+=("$(attempt "$BUILD" "$level")")
        read -r c ok < <(check "$OLD/build" "$level")
        c_old+=("$c")
        read -r c ok < <(check "$BUILD" "$level")
        c_new+=("$c")
        [ "$ok" = yes ] || rep=no
    done
    ao=$(printf '%s\n' "${a_old[@]}" | best) an=$(printf '%s\n' "${a_new[@]}" | best)
    co=$(printf '%s\n' "${c_old[@]}" | best) cn=$(printf '%s\n' "${c_new[@]}" | best)
    line=$(awk -v l="$level" -v ao="$ao" -v an="$an" -v co="$co" -v cn="$cn" -v rep="$rep" 'BEGIN {
        printf "| %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %s |", l, 1e3 * ao, 1e3 * an, an / ao,
            1e3 * co, 1e3 * cn, cn / co, rep }')
    echo "$line"
    worst=$(awk -v w="$worst" -v a="$(awk -v x="$an" -v y="$ao" 'BEGIN {print x / y}')" \
        -v c="$(awk -v x="$cn" -v y="$co" 'BEGIN {print x / y}')" 'BEGIN {m = w; if (a > m) m = a; if (c > m) m = c; print m}')
done
awk -v w="$worst" 'BEGIN { printf "wall time, slowest now / before: %.2f (goal at most 1.25): %s\n", w, w <= 1.25 ? "met" : "NOT met" }'

command -v valgrind >/dev/null || exit 0
# Instructions per game second of one run: collected inside `fn` only.
counted() { # build tool level fn
    local out="$OLD/cg.$$" game
    game=$(cd "$1" && valgrind --tool=callgrind --callgrind-out-file="$out" "--toggle-collect=$4" "./$2" "$3" 2>/dev/null |
        sed -n -e 's/.*wall [0-9.]* s, game \([0-9.]*\) s.*/\1/p' -e 's/.*check: [a-z ]*, \([0-9.]*\) s of game time.*/\1/p' | head -1)
    awk -v g="$game" '/^totals:/ {printf "%.0f\n", $2 / g}' "$out"
    rm -f "$out"
}
printf '\n| level | attempt before (M instructions per game s) | attempt now | now / before | check before | check now | now / before |\n'
printf '|---|---|---|---|---|---|---|\n'
worst=0
for level in "${LEVELS[@]}"; do
    ao=$(counted "$OLD/build" level_attempt "$level" 'content::driveLevel*')
    an=$(counted "$BUILD" level_attempt "$level" 'content::driveLevel*')
    co=$(counted "$OLD/build" replay_check "$level" 'replay::verifyReplay(replay::Replay const&)')
    cn=$(counted "$BUILD" replay_check "$level" 'replay::verifyReplay(replay::Replay const&)')
    awk -v l="$level" -v ao="$ao" -v an="$an" -v co="$co" -v cn="$cn" 'BEGIN {
        printf "| %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f |\n", l, ao / 1e6, an / 1e6, an / ao, co / 1e6, cn / 1e6, cn / co }'
    worst=$(awk -v w="$worst" -v a="$an" -v b="$ao" -v c="$cn" -v d="$co" 'BEGIN {m = w; if (a / b > m) m = a / b; if (c / d > m) m = c / d; print m}')
done
awk -v w="$worst" 'BEGIN { printf "instructions, most now / before: %.2f (goal at most 1.25): %s\n", w, w <= 1.25 ? "met" : "NOT met" }'
