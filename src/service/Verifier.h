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
};

// Per level number (index 0 unused): the time limit, and the gold time a run is measured against.
struct LevelRules {
    std::vector<std::int64_t> limitMs;
    std::vector<std::int64_t> goldMs;
    int levelCount() const { return int(limitMs.size()) - 1; }
};

} // namespace svc
