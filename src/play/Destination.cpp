#include "play/Destination.h"
#include "data/Names.h"
#include "platform/engine/Engine.h"
#include "platform/physics/Collider.h"
#include "play/EndOfAttempt.h"
#include "play/GameMaster.h"
#include "progress/Keys.h"

#include <cstdint>

int Destination::playerCoins() const {
    return prefs().getInt(keys::PlayerCoins);
}

void Destination::onStart() {
    _GameMaster = engine().first<GameMaster>();
}

void Destination::onTriggerEnter(eng::Collider& other) {
    if (other.object().tag == "Player") playerArrived();
}

void Destination::playerArrived() {
    // Driven on after the win, the finish pays and completes nothing more.
    if (_GameMaster && _GameMaster->keptDriving()) return;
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
