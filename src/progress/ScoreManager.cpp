#include "progress/ScoreManager.h"
#include "platform/engine/Engine.h"
#include "progress/Keys.h"

#include <cstdint>
#include <string>

namespace {
// The balance wraps like the 32-bit counter it is; signed overflow would be undefined.
int wrappingAdd(int a, int b) {
    return int(std::uint32_t(a) + std::uint32_t(b));
}
} // namespace

ScoreManager* ScoreManager::Instance(eng::Engine& engine) {
    // A counter cached by another engine in this process (a replay playing beside the game) is not
    // this engine's.
    if (!_Insatance || &_Insatance->engine() != &engine) _Insatance = engine.first<ScoreManager>();
    return _Insatance.get();
}

void ScoreManager::AddScore(int newScoreValue) {
    score = wrappingAdd(score, newScoreValue);
    UpdateScore();
}

void ScoreManager::MinusScore(int newvalue) {
    score = wrappingAdd(score, int(0u - std::uint32_t(newvalue)));
    UpdateScore();
}

void ScoreManager::onStart() {
    score = prefs().getInt(keys::HightScore);
}

void ScoreManager::onFrame() {
    UpdateScore();
}

void ScoreManager::UpdateScore() {
    if (scoreText) {
        scoreText->text = std::to_string(score);
    } else if (!reportedMissingText_) {
        // The balance must still be kept, so a missing label only costs the display.
        reportedMissingText_ = true;
        log().warn("ScoreManager on '" + name() +
                   "': scoreText is not set; the balance is kept but not shown");
    }
    prefs().setInt(keys::HightScore, score);
    prefs().save();
}
