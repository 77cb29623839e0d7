#pragma once
#include "service/Db.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Boards: one row per player per board and period with the player's best score (lower is better),
// plus a histogram of scores in buckets, so a rank of N is a sum over at most a few thousand
// buckets and a short index range, however many players there are.
namespace svc {

inline constexpr int kTotalBoard = 0; // over levels 1-28; boards 1-29 are the levels

struct Period {
    std::string key; // "all", "d20445" (days since the epoch), "w2921" (weeks, from Monday)
};
std::vector<std::string> periodsAt(std::int64_t unixSeconds); // all, today, this week
// "all", "today" or "week" to its key at that time; empty for anything else.
std::string periodKey(const std::string& name, std::int64_t unixSeconds);

// The total board's score: levels won first, then the sum of their best times.
std::int64_t totalScore(std::int64_t levelsWon, std::int64_t sumMs);
std::int64_t totalLevels(std::int64_t score);
std::int64_t totalMs(std::int64_t score);

// True when `score` improved (or set) the player's best on the board.
bool offerScore(Db& db, int board, const std::string& period, std::int64_t player, std::int64_t score);

struct Ranked {
    std::int64_t rank;
    std::int64_t player;
    std::string name;
    std::int64_t score;
};

std::int64_t boardSize(Db& db, int board, const std::string& period);
// 1-based position; ties go to the older account. Nothing when the player has no score there.
std::optional<std::int64_t> rankOf(Db& db, int board, const std::string& period, std::int64_t player);
std::vector<Ranked> top(Db& db, int board, const std::string& period, int count);
// Up to `each` rows before and after the player, and the player's own.
std::vector<Ranked> around(Db& db, int board, const std::string& period, std::int64_t player, int each);

} // namespace svc
