#pragma once
#include "replay/Replay.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// A run picked from a level's board to race: the leaderboard's row picking downloads its replay from
// the games service (or reads the copy kept from before), checks it like any replay file, and starts
// the level, where the GhostCar drives it in place of the best run; the complete panel then says how
// far ahead or behind it the player finished.
namespace boardghost {

struct Picked {
    replay::Replay run;
    std::string name;    // whose run it is
    std::int64_t id = 0; // the run's number at the service
};

// The run as this game can race it: whole (its checksum and counts), of this content and simulation
// version, and a win of `level` in the time the board shows for it; else nothing, with the line that
// says why.
std::optional<replay::Replay> check(std::string_view bytes, int level, std::int64_t timeMs,
                                    std::uint64_t contentHash, std::string& why);

// Where the game keeps a downloaded run, among its replays.
std::filesystem::path cacheFile(const std::filesystem::path& replays, std::int64_t run);

// The run picked for `level`, if any; kept until the main menu shows again.
const Picked* picked(int level);
void pick(Picked run);
void forget();

// "0.840 s ahead of Ana's ghost", "1.200 s behind Ana's ghost", "Level with Ana's ghost".
std::string comparison(std::int64_t playerMs, const Picked& ghost);

// Hooks the leaderboard's row picking up to racing.
void install();

} // namespace boardghost
