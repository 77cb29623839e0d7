#include "track/WaterCollision.h"
#include "data/Names.h"
#include "platform/engine/Engine.h"
#include "platform/physics/Collider.h"
#include "play/EndOfAttempt.h"
#include "play/GameMaster.h"
#include "play/ResetToCheckpoint.h"

void WaterCollision::onStart() {
    _GameMaster = engine().first<GameMaster>();
}

void WaterCollision::onTriggerEnter(eng::Collider& other) {
    if (other.object().tag != "water") return;
    // A won level driven on is not lost to the water: the vehicle goes back on the route.
    if (_GameMaster && _GameMaster->keptDriving()) {
        if (auto* reset = engine().first<ResetToCheckpoint>()) reset->putBack();
        return;
    }
    time().timeScale = 0.2f;
    startSequence(GameOver());
}

eng::TimedSequence WaterCollision::GameOver() {
    return showPanelAfter(*this, _GameMaster, 0.5f, data::panel::GameOver,
                          "WaterCollision: no GameMaster in the scene to end the attempt",
                          GameMaster::EndReason::Water);
}
