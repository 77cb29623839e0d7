#include "play/Destination.h"
#include "data/Names.h"
#include "platform/engine/Engine.h"
#include "platform/physics/Collider.h"
#include "play/ChekpointHandler.h"
#include "play/EndOfAttempt.h"
#include "play/GameMaster.h"
#include "progress/Keys.h"

#include <cstdint>

int Destination::playerCoins() const {
    return prefs().getInt(keys::PlayerCoins);
}

void Destination::onStart() {
    _GameMaster = engine().first<GameMaster>();
    route_ = engine().first<ChekpointHandler>();
    if (missingText) missingText->object().setActive(false);
}

std::string Destination::missingLine(int missing) {
    return std::to_string(missing) + (missing == 1 ? " checkpoint missing" : " checkpoints missing");
}

void Destination::onFrame() {
    if (hideMissingAt_ >= 0.0 && time().unscaledTime >= hideMissingAt_) {
        hideMissingAt_ = -1.0;
        if (missingText) missingText->object().setActive(false);
    }
}

void Destination::onTriggerEnter(eng::Collider& other) {
    if (other.object().tag == "Player") playerArrived();
}

void Destination::playerArrived() {
    // Driven on after the win, the finish pays and completes nothing more.
    if (_GameMaster && _GameMaster->keptDriving()) return;
    // A finish that skipped part of the route is no finish: the player is told and drives on.
    if (ChekpointHandler* route = route_.get(); route && route->missing() > 0) {
        const std::string line = missingLine(route->missing());
        log().write("Destination: " + line);
        if (missingText) {
            missingText->text = line;
            missingText->object().setActive(true);
        }
        hideMissingAt_ = time().unscaledTime + missingShownSeconds;
        return;
    }
    log().write("Enter");
    time().timeScale = 0.5f;
    startSequence(Completed());
    prefs().setInt(keys::PlayerCoins, int(std::uint32_t(playerCoins()) + 10u));
    if (CheckpointLooks) CheckpointLooks->setActive(false);
    if (Checkpoints)
        Checkpoints->setActive(false);
    else
        log().warn("Destination on '" + name() + "': Checkpoints is not set");
}

eng::TimedSequence Destination::Completed() {
    return showPanelAfter(*this, _GameMaster, 1.0f, data::panel::LevelComplete,
                          "Destination: no GameMaster in the scene to complete the level");
}
