#pragma once
#include "service/Db.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Boards: one row per player per board and period with the player's best score (lower is better),
// counts of scores in buckets of three widths (each a hundred times the last), and one row per board
// and period with its size and a version that moves whenever its top 100 changes. A rank of N is a
// sum over at most a few hundred count rows and a short index range, however many players there are.
namespace svc {

inline constexpr int kTotalBoard = 0; // over the level selection's levels; the other boards are the levels
inline constexpr int kTopCount = 100; // the rows of a board's top, which its version follows
inline constexpr int kFirstOwnBoards = 3; // the first simulation version with boards of its own

struct Period {
    std::string key; // "all", "d20445" (days since the epoch), "w2921" (weeks, from Monday), "s228"
                     // (seasons: the quarters of the calendar year, January to March the first)
};
// Each simulation version from 3 on races on boards of its own: its periods' keys carry it ("v3/all",
// "v3/d20445"), since a run driven by other physics is no time to beat. The boards of earlier versions
// keep their plain keys and stay as they were, read-only, as nothing of theirs is verified any more.
std::vector<std::string> periodsAt(std::int64_t unixSeconds, int simulation); // all, today, week, season
// "all", "today", "week" or "season" to its key at that time; empty for anything else.
std::string periodKey(const std::string& name, std::int64_t unixSeconds, int simulation);
// The days since the epoch as a date of the calendar (UTC).
struct CivilDate {
    int year, month, day; // month 1-12, day 1-31
};
CivilDate civilDate(std::int64_t daysSinceEpoch);
std::int64_t daysSinceEpoch(CivilDate date);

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
    std::int64_t run = 0; // on a level's board, the run behind the row whose file is kept (0: none)
};

struct BoardMeta {
    std::int64_t players = 0;
    std::int64_t topVersion = 0; // changes with every change of the top 100
};
BoardMeta boardMeta(Db& db, int board, const std::string& period);
std::int64_t boardSize(Db& db, int board, const std::string& period);

// The player's own row (rank, name, best), or nothing when the player has no score there. Ties go to
// the older account.
std::optional<Ranked> standing(Db& db, int board, const std::string& period, std::int64_t player);
// 1-based position; nothing when the player has no score there.
std::optional<std::int64_t> rankOf(Db& db, int board, const std::string& period, std::int64_t player);
std::vector<Ranked> top(Db& db, int board, const std::string& period, int count);
// Up to `each` rows before and after the player's own row `self`, and that row.
std::vector<Ranked> around(Db& db, int board, const std::string& period, const Ranked& self, int each);
std::vector<Ranked> around(Db& db, int board, const std::string& period, std::int64_t player, int each);

// What one look at a board gives, read in one statement (one round trip, one snapshot): its size and
// top version; with a player, their own row and up to `each` rows before and after it (the player's
// among them, in order); and the top 100 unless the top's version is `knownTop`.
struct BoardRead {
    BoardMeta meta;
    std::optional<Ranked> self;
    std::vector<Ranked> around;
    std::optional<std::vector<Ranked>> top;
};
BoardRead readBoard(Db& db, int board, const std::string& period, std::optional<std::int64_t> player,
                    int each, std::optional<std::int64_t> knownTop);

// Rebuilds the counts and board rows from the best rows (after a schema change, or a bulk load).
void rebuildCounts(Db& db);
const char* rebuildCountsSql(); // the same, as a migration step runs it

} // namespace svc
