#pragma once
#include "replay/Replay.h"
#include "service/Verifier.h"

#include <string>
#include <string_view>

namespace server {

// The level limits and gold times, from the game's own level table.
svc::LevelRules gameRules();
// Runs of the game's own autopilot are refused unless this is set (tests and demonstrations).
extern bool acceptAutopilot;
// Plays one replay with the game's libraries, headless.
svc::Verdict verifyWithGame(std::string_view replay);
// A run's identity: a hash of its level, vehicle and decoded frames (each step, axis and press), so
// padding, header values that do not change the drive and another deflating all give the same key.
// Empty when the bytes are no replay.
std::string runKeyOf(std::string_view replay);
// How closely a run's inputs follow the autopilot's own run of its level and vehicle: the share of
// the run's time (its frame steps, laid side by side with the pilot's by time from the start) in which
// every axis is within kFollowTolerance of the pilot's and the handbrake the same. A run that follows
// for kFollowShare of its time or more is the autopilot's with its flag cleared.
inline constexpr int kFollowTolerance = 8; // of 127
inline constexpr double kFollowShare = 0.8;
double autopilotLikeness(const replay::Replay& run, const replay::Replay& pilot);
// What the first replay of a process, or the first of each level, would otherwise wait for (the
// content's hash and the routes it is made of, each level's ground and plants), done when a verify
// worker starts.
void warmVerifier();

} // namespace server
