#pragma once
#include "platform/input/Input.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

// One recorded attempt at a level: where it was played, what it was played with, and the player's
// inputs frame by frame. The game is deterministic, so the inputs alone replay the drive; the outcome
// and the pose hashes stored beside them say what playing them must give.
namespace replay {

// Raise whenever a change makes the same inputs drive differently (physics, vehicles, components,
// the frame order): replays of another version are refused rather than played wrong.
inline constexpr std::uint32_t kSimulationVersion = 4;
// The file layout; see the README.
inline constexpr std::uint16_t kFormatVersion = 1;

// Driving axes at the resolution a replay keeps. The game drives with exactly these values, so what
// is recorded is what was driven.
struct FrameInput {
    std::int8_t steer = 0;    // -127..127
    std::int8_t throttle = 0; // -127..127
    std::uint8_t brake = 0;   // 0..127
    bool handbrake = false;
    bool operator==(const FrameInput&) const = default;
};
FrameInput quantize(const eng::VehicleAxes& axes);
eng::VehicleAxes axesOf(const FrameInput& in);

// Buttons that change the attempt, pressed in a frame (they run at its start, as the window's do).
enum Press : std::uint8_t {
    PressPause = 1,
    PressResume = 2,
    PressSettings = 4,
    PressSettingsBack = 8,
    PressReset = 16,
};
inline constexpr std::uint8_t kKnownPresses = 31;

struct Frame {
    float dt = 0.0f; // the frame's real time step, seconds
    FrameInput input;
    std::uint8_t presses = 0;
};

enum class Result : std::uint8_t { Unfinished = 0, Won = 1, Lost = 2 };

// What an attempt came to, as the game computes it.
struct Outcome {
    int level = 0;
    int vehicle = 0;
    Result result = Result::Unfinished;
    std::uint32_t finishMs = 0;   // game time from the level's first frame to its end panel
    int checkpoints = 0;          // checkpoint passes
    int coins = 0;                // coins earned in the attempt
    std::uint32_t distanceMm = 0; // distance driven, millimetres
    std::uint32_t steps = 0;      // physics steps
    std::uint64_t poseHash = 0;   // chain of every step's pose hash
    // Distance driven with a wheel on ground other than the road, millimetres. Only playing the
    // inputs tells it: a file does not keep it, so no file can claim it.
    std::uint32_t offRoadMm = 0;
    bool won() const { return result == Result::Won; }
    bool operator==(const Outcome&) const = default;
};
// The same outcome as far as a file keeps one (all but the off-road distance).
bool sameRecord(const Outcome& played, const Outcome& recorded);

// The pose hash chain is kept every this many steps, so a mismatch can be placed.
inline constexpr std::uint32_t kMarkSteps = 250;

struct Replay {
    std::uint32_t simVersion = kSimulationVersion;
    std::uint64_t contentHash = 0;
    int level = 0;
    int vehicle = 0;
    std::uint8_t scene = 0; // 0 "GamePlay", 1 "Challenge"
    bool autopilot = false; // driven by the autopilot's decisions
    std::uint32_t hillsSeed = 0;
    std::uint32_t mountainsSeed = 0;
    double startTime = 0.0;    // the game clock when the level's scene loaded
    double physicsPhase = 0.0; // game time owed to the next physics step then
    std::vector<Frame> frames;
    Outcome outcome;                  // as recorded
    std::vector<std::uint64_t> marks; // pose hash chain after each kMarkSteps steps
};

// The file: see the README for the layout.
std::vector<std::uint8_t> encode(const Replay& replay);

struct Decoded {
    std::optional<Replay> replay;
    std::string error; // one line, when refused
};
// Checks every length, count and the checksum before trusting any of it; refuses another format or
// a damaged file. Content and simulation versions are left to the caller (`checkVersions`).
Decoded decode(std::span<const std::uint8_t> bytes);
// Empty when `replay` can be played by this game; else the line that says why not.
std::string checkVersions(const Replay& replay, std::uint64_t contentHash);

// Longer than any replay this game writes: a file past it is refused before it is read.
inline constexpr std::size_t kMaxFileBytes = 16u * 1024 * 1024;
struct FileRead {
    std::vector<std::uint8_t> bytes;
    std::string error; // one line, when it could not be read
};
// The bytes of a replay file, read only when it is a regular file of at most kMaxFileBytes (a folder,
// a device or an endless stream where a replay should be is refused, never read for ever or thrown).
FileRead readFile(const std::filesystem::path& path);

// Hash helpers shared by the recorder and the content hash (64-bit FNV-1a).
struct Hasher {
    std::uint64_t h = 1469598103934665603ull;
    void bytes(const void* data, std::size_t n) {
        auto* p = static_cast<const std::uint8_t*>(data);
        for (std::size_t i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 1099511628211ull;
        }
    }
    template <class T> void add(const T& v) { bytes(&v, sizeof v); }
};

} // namespace replay
