#include "replay/Verify.h"
#include "content/Scenes.h"
#include "platform/engine/Engine.h"
#include "progress/CurrentLevel.h"
#include "replay/ContentHash.h"
#include "replay/RecordedGame.h"
#include "replay/ReplayPlayer.h"
#include "replay/ReplayRecorder.h"

#include <cstdio>
#include <mutex>

namespace replay {

namespace {
std::mutex gPlaying;
} // namespace

const char* toString(Result r) {
    switch (r) {
    case Result::Won:
        return "won";
    case Result::Lost:
        return "lost";
    default:
        return "unfinished";
    }
}

std::string describe(const Outcome& o) {
    char buf[240];
    int n = std::snprintf(buf, sizeof buf,
                          "level %d, vehicle %d: %s after %u.%03u s, %d checkpoints, %d coins, %.1f m",
                          o.level, o.vehicle, toString(o.result), o.finishMs / 1000, o.finishMs % 1000,
                          o.checkpoints, o.coins, o.distanceMm / 1000.0);
    // snprintf returns the length the full text would have had, which may exceed the buffer, so
    // the tail is added only when n is still a valid offset into it.
    if (o.offRoadMm > 0 && n > 0 && std::size_t(n) < sizeof buf)
        std::snprintf(buf + n, sizeof buf - std::size_t(n), " (%.1f m off the road)", o.offRoadMm / 1000.0);
    return buf;
}

VerifyResult verifyReplay(std::span<const std::uint8_t> bytes) {
    Decoded d = decode(bytes);
    if (!d.replay) {
        VerifyResult v;
        v.reason = d.error;
        return v;
    }
    return verifyReplay(*d.replay);
}

VerifyResult verifyReplay(const Replay& r) {
    VerifyResult v;
    v.recorded = r.outcome;
    v.outcome.level = r.level;
    v.outcome.vehicle = r.vehicle;
    v.contentHash = r.contentHash;
    v.simVersion = r.simVersion;
    v.autopilot = r.autopilot;

    std::lock_guard lock(gPlaying);
    const auto levelBefore = currentlevel::get();
    {
        eng::Engine engine;
        engine.renderSettings().seen = false; // checked, never watched
        replay::registerRecordedGame(engine);
        if (std::string why = checkVersions(r, contentHash(engine)); !why.empty()) {
            v.reason = why;
            return v;
        }
        if (std::string why = startPlayback(engine, r); !why.empty()) {
            v.reason = why;
            currentlevel::set(levelBefore);
            return v;
        }
        const double start = engine.time().time;
        std::size_t played = 0;
        ReplayRecorder* rec = playbackRecorder(engine);
        while (played < r.frames.size() && rec && !rec->finished()) {
            playFrame(engine, r, played++);
            rec = playbackRecorder(engine);
        }
        v.gameSeconds = engine.time().time - start;
        if (rec) v.outcome = rec->outcome();
        if (rec && !rec->finished()) v.outcome.result = Result::Unfinished;

        v.status = VerifyStatus::Mismatch;
        if (!rec) {
            v.reason = "the level's scene ended before the replay did";
        } else if (played < r.frames.size()) {
            v.reason = "the attempt ended at frame " + std::to_string(played) + " of " +
                       std::to_string(r.frames.size());
        } else if (sameRecord(v.outcome, r.outcome) && rec->replay().marks == r.marks) {
            v.status = VerifyStatus::Reproduced;
        } else {
            const auto& marks = rec->replay().marks;
            std::size_t i = 0;
            while (i < marks.size() && i < r.marks.size() && marks[i] == r.marks[i])
                ++i;
            if (i < r.marks.size() || i < marks.size())
                v.reason = "the drive departs from the recording between steps " +
                           std::to_string(i * kMarkSteps) + " and " + std::to_string((i + 1) * kMarkSteps);
            else
                v.reason = "the drive matches the recording but the outcome does not: " + describe(v.outcome);
        }
    }
    currentlevel::set(levelBefore);
    return v;
}

} // namespace replay
