#include "replay/BoardGhost.h"

#include "data/LevelTable.h"
#include "online/OnlineClient.h"
#include "online/OnlineScreens.h"
#include "platform/engine/Engine.h"
#include "progress/CurrentLevel.h"
#include "progress/Keys.h"
#include "progress/VehicleChoice.h"
#include "replay/ContentHash.h"
#include "replay/ReplayLibrary.h"

#include <cstdio>
#include <cstdlib>
#include <span>

namespace boardghost {
namespace {

std::optional<Picked> chosen;

} // namespace

std::optional<replay::Replay> check(std::string_view bytes, int level, std::int64_t timeMs,
                                    std::uint64_t contentHash, std::string& why) {
    replay::Decoded d =
        replay::decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (!d.replay) {
        why = d.error;
        return std::nullopt;
    }
    if (why = replay::checkVersions(*d.replay, contentHash); !why.empty()) return std::nullopt;
    const replay::Replay& r = *d.replay;
    if (r.level != level || !r.outcome.won() || std::int64_t(r.outcome.finishMs) != timeMs) {
        why = "not the board's run: a " + std::string(r.outcome.won() ? "win" : "drive") + " of level " +
              std::to_string(r.level) + " in " + std::to_string(r.outcome.finishMs) + " ms";
        return std::nullopt;
    }
    return std::move(d.replay);
}

std::filesystem::path cacheFile(const std::filesystem::path& replays, std::int64_t run) {
    return replays / ("board-" + std::to_string(run) + ".orr");
}

const Picked* picked(int level) {
    return chosen && chosen->run.level == level ? &*chosen : nullptr;
}

void pick(Picked run) {
    chosen = std::move(run);
}

void forget() {
    chosen.reset();
}

std::string comparison(std::int64_t playerMs, const Picked& ghost) {
    const std::int64_t gap = playerMs - std::int64_t(ghost.run.outcome.finishMs);
    const std::string whose = ghost.name + "'s ghost";
    if (gap == 0) return "Level with " + whose;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f s", double(std::llabs(gap)) / 1000.0);
    return std::string(seconds) + (gap < 0 ? " ahead of " : " behind ") + whose;
}

// A row picked on a level's board: its run fetched (or read from the copy kept), checked, and the
// level started with the player's own vehicle and that run's ghost.
void install() {
    LeaderboardScreen::forgetGhost = [] { forget(); };
    LeaderboardScreen::raceGhost = [](LeaderboardScreen& screen, int level, const OnlineClient::Row& row) {
        auto* client = OnlineClient::find(screen.runtime());
        if (!client) return;
        if (level < 1 || level > data::lastLevel())
            return screen.say("Ghosts race on the levels of the level selection");
        if (level > 1 && screen.prefs().getInt(keys::family(keys::LevelUnlocked, level)) != 1)
            return screen.say("Level " + std::to_string(level) + " is not open yet");
        auto* library = screen.engine().first<ReplayLibrary>();
        const std::filesystem::path cache =
            library ? cacheFile(library->directory(), row.run) : std::filesystem::path();
        const std::uint64_t hash = replay::contentHash(screen.engine());
        screen.say("Fetching " + row.name + "'s run...");
        eng::Ref<LeaderboardScreen> ref(screen);
        client->fetchRun(row.run, cache, [ref, level, row, cache, hash](const OnlineClient::RunFile& f) {
            if (!ref) return;
            std::string why = "the service did not send it (" + std::to_string(f.status) + ")";
            std::optional<replay::Replay> run;
            if (f.status == 200) run = check(f.bytes, level, row.timeMs, hash, why);
            if (!run) {
                std::error_code ec;
                if (f.cached) std::filesystem::remove(cache, ec); // fetched again next time
                ref->log().write("Ghost of run " + std::to_string(row.run) + " refused: " + why);
                return ref->say("That ghost cannot be raced");
            }
            ref->log().write("Racing the ghost of " + row.name + "'s run " + std::to_string(row.run) +
                             " on level " + std::to_string(level));
            pick({std::move(*run), row.name, row.run});
            eng::Engine& engine = ref->engine();
            vehiclechoice::keepOwned(engine.prefs(), engine.log(), "Leaderboard");
            currentlevel::set(level);
            engine.loadScene(data::sceneName(data::kindOf(level)));
        });
    };
}

} // namespace boardghost
