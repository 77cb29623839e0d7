#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace svc {

// What a replay shows when the server plays it: never what the client claims.
struct RunOutcome {
    int level = 0;
    int vehicle = 0;
    bool won = false;
    std::int64_t timeMs = 0; // game time from start to finish
    int checkpoints = 0;
    int coins = 0;
    double distanceM = 0;
    bool leftRoad = true;
    bool autopilot = false; // driven by the game's autopilot, which drives the same for everyone
};

struct Verdict {
    enum class Kind { Reproduced, Mismatch, Refused, Overloaded };
    Kind kind = Kind::Refused;
    std::string reason;
    RunOutcome outcome;
};

class Verifier {
  public:
    virtual ~Verifier() = default;
    virtual Verdict verify(std::string_view replay) = 0;
    // The same for a run of `submitter`, so a verifier that queues can serve submitters in turn.
    virtual Verdict verifyFor(std::string_view replay, const std::string& submitter) {
        (void)submitter;
        return verify(replay);
    }
    // What makes two submissions the same run, taken from what the replay drives rather than from its
    // bytes (a copy written again differently is the same run). Empty when the verifier cannot tell,
    // and then the bytes decide.
    virtual std::string identify(std::string_view) { return {}; }
};

// The game's levels and vehicles as the service counts them. Per level number (index 0 unused): the
// time limit, the gold time a run is measured against and whether it is played in the mountains (the
// rest are on the hills). The level selection's levels come first, the garage drive last.
struct LevelRules {
    std::vector<std::int64_t> limitMs;
    std::vector<std::int64_t> goldMs;
    std::vector<bool> inMountains; // shorter than the levels: the rest on the hills
    int vehicles = 0;              // how many a player can own
    int simulation = 0;            // the version of the physics runs are verified with: its boards
    int levelCount() const { return int(limitMs.size()) - 1; }
    int garageDrive() const { return levelCount(); }
    int lastLevel() const { return levelCount() - 1; } // of the level selection, on the total board
    bool mountainLevel(int level) const {
        return level >= 0 && level < int(inMountains.size()) && inMountains[std::size_t(level)];
    }
};

} // namespace svc
