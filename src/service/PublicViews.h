#pragma once
#include "service/Boards.h"
#include "service/Db.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the public web pages read: players by number or by name, their standing on every board, and
// the replay files of the runs the boards show, kept as they were verified.
namespace svc {

// Keeps the replay file of the player's newest run; called in the submission's transaction when the
// run set a best, so every board row has its run's file from the moment it shows.
void keepReplay(Db& db, std::int64_t player, std::string_view bytes);

struct KeptReplay {
    std::string bytes;
    int level = 0;
    std::int64_t player = 0;
    std::int64_t timeMs = 0;
};
std::optional<KeptReplay> keptReplay(Db& db, std::int64_t run);

// The first run of `player` on `level` in `ms` whose file is kept, if any.
std::optional<std::int64_t> runWithReplay(Db& db, std::int64_t player, int level, std::int64_t ms);

struct PlayerCard {
    std::int64_t id = 0;
    std::string name;
    std::int64_t createdAt = 0; // seconds since the epoch
};
std::optional<PlayerCard> playerCard(Db& db, std::int64_t player);
// Players whose folded name starts with the folded `text` (so look-alike spellings find each other),
// in the order of their folded names; nothing for a text that folds to nothing.
std::vector<PlayerCard> playersNamed(Db& db, std::string_view text, int limit);

// The player's row on one board, with the board's size and the run behind it (level boards).
struct Standing {
    int board = 0;
    Ranked row;
    std::int64_t players = 0;
    std::optional<std::int64_t> run;
};
// Every board the player has a score on in `period`, in board order.
std::vector<Standing> standingsOf(Db& db, std::int64_t player, const std::string& period);

} // namespace svc
