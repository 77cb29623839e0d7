#include "track/WaterCollision.h"
#include "data/Names.h"
#include "platform/engine/Engine.h"
#include "platform/physics/Collider.h"
#include "play/EndOfAttempt.h"
#include "play/GameMaster.h"

void WaterCollision::onStart() {
    _GameMaster = engine().findObjectOfType<GameMaster>();
}

void WaterCollision::onTriggerEnter(eng::Collider& other) {
    if (other.object().tag != "water") return;
    time().timeScale = 0.2f;
    startSequence(GameOver());
}

eng::TimedSequence WaterCollision::GameOver() {
    return showPanelAfter(*this, _GameMaster, 0.5f, data::panel::GameOver,
                          "WaterCollision: no GameMaster in the scene to end the attempt",
                          GameMaster::EndReason::Water);
}
