#pragma once
#include "replay/Replay.h"

#include <cstdint>
#include <span>
#include <string>

// Checking a replay by playing it: what a games server calls to accept a submitted score.
//
// Threads: calls may come from several threads; they run one at a time (a lock inside), because the
// game keeps process-wide state (the level number, cached single instances) that a playing engine
// reads and writes. Nothing else in the process may run the game's engine meanwhile. For checks in
// parallel, use worker processes.
namespace replay {

enum class VerifyStatus {
    Reproduced, // playing it gives the recorded outcome, step for step
    Mismatch,   // it plays, but to another outcome (`reason` says where it departs)
    Refused,    // not played: damaged, another format, content or simulation version (`reason`)
};

struct VerifyResult {
    VerifyStatus status = VerifyStatus::Refused;
    std::string reason;            // one line; empty when reproduced
    Outcome outcome;               // as computed by playing (level and vehicle even when refused, if read)
    Outcome recorded;              // as the file says
    std::uint64_t contentHash = 0; // the replay's
    std::uint32_t simVersion = 0;  // the replay's
    double gameSeconds = 0;        // game time played
    bool autopilot = false;        // driven by the game's autopilot rather than a player
    bool reproduced() const { return status == VerifyStatus::Reproduced; }
};

VerifyResult verifyReplay(std::span<const std::uint8_t> bytes);
// The same for a decoded replay.
VerifyResult verifyReplay(const Replay& replay);

const char* toString(Result result);
// "won in 41.23 s, 3 checkpoints, 60 coins, 812.4 m" and the like.
std::string describe(const Outcome& outcome);

} // namespace replay
