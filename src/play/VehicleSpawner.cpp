#include "play/VehicleSpawner.h"
#include "audio/SoundSettings.h"
#include "data/LevelTable.h"
#include "data/Names.h"
#include "platform/engine/Engine.h"
#include "platform/physics/Collider.h"
#include "platform/vehicle/VehicleCamera.h"
#include "platform/vehicle/VehicleController.h"
#include "play/ChekpointHandler.h"
#include "play/EndOfAttempt.h"
#include "play/GameMaster.h"
#include "progress/CurrentLevel.h"
#include "progress/Keys.h"

#include <algorithm>
#include <glm/glm.hpp>
#include <limits>
#include <string>

void VehicleSpawner::onCreate() {
    selectedCarIndex = prefs().getInt(keys::CurrentVehicle);
    currentLevel = data::localLevel(currentlevel::get());
    _GameMaster = engine().first<GameMaster>();
}

void VehicleSpawner::onStart() {
    const int count = int(Spawnpoints.size());
    const data::Entries entries = data::entriesOf(currentlevel::get());
    int start = entries.spawn;
    int end = entries.destination;
    if (!data::findLevel(currentlevel::get()))
        log().write("VehicleSpawner: level " + std::to_string(currentlevel::get()) +
                    " is not in the level table; it drives the garage drive's stretch");
    if (start < 0 || end >= count) {
        // A scene laid out with fewer spawn points than the table asks for: drive its last stretch.
        end = count - 1;
        start = std::max(count - 2, 0);
        log().warn("VehicleSpawner: no spawn points for level " + std::to_string(currentLevel) +
                   " in a list of " + std::to_string(count) + "; using entries " + std::to_string(start) +
                   " and " + std::to_string(end));
    }
    if (count == 0 || !Spawnpoints[start] || !Spawnpoints[end]) {
        log().warn("VehicleSpawner on '" + name() + "': spawn point missing; no vehicle is placed");
        return;
    }
    currentSpawnpoint = Spawnpoints[start];
    if (Destination)
        Destination->transform().setPosition(Spawnpoints[end]->transform().position());
    else
        log().warn("VehicleSpawner on '" + name() + "': Destination is not set");
    Spawn();
}

void VehicleSpawner::Spawn() {
    if (selectableVehicles.empty()) {
        log().warn("VehicleSpawner on '" + name() + "': selectableVehicles is empty; no vehicle is placed");
        return;
    }
    if (selectedCarIndex < 0 || selectedCarIndex >= int(selectableVehicles.size())) {
        // Stale save data from a longer vehicle list must not cost the player the level.
        log().warn("VehicleSpawner: vehicle " + std::to_string(selectedCarIndex) + " is not among the " +
                   std::to_string(selectableVehicles.size()) + " selectable vehicles; spawning vehicle 0");
        selectedCarIndex = 0;
    }
    const eng::Transform& at = currentSpawnpoint->transform();
    eng::SceneObject* car =
        engine().instantiate(selectableVehicles[selectedCarIndex], at.position(), at.rotation());
    if (auto* vehicle = car ? car->getComponent<eng::VehicleController>() : nullptr)
        SoundSettings(engine()).handTo(*vehicle);

    eng::SceneObject* player = engine().findTagged("Player");
    if (auto* camera = engine().first<eng::VehicleCamera>()) camera->setTarget(player);
}

void VehicleSpawner::onFrame() {
    measureDistance();
}

void VehicleSpawner::measureDistance() {
    if (!chekPoint || !Destination) {
        // Without both there is nothing to be near, so the goal check must never pass.
        distance = std::numeric_limits<float>::infinity();
        if (!reportedDistance_)
            log().warn("VehicleSpawner on '" + name() +
                       "': chekPoint or Destination is not set; no goal check");
        reportedDistance_ = true;
        return;
    }
    distance = glm::distance(chekPoint->transform().position(), Destination->transform().position());
}

void VehicleSpawner::onTriggerEnter(eng::Collider& other) {
    if (other.object().tag == "Destination") destinationEntered();
}

void VehicleSpawner::destinationEntered() {
    if (_GameMaster && _GameMaster->keptDriving()) return; // the level is won already
    // Nor does one before the whole route was driven (the finish says what is missing).
    if (auto* route = chekPoint ? chekPoint->getComponent<ChekpointHandler>() : nullptr;
        route && route->missing() > 0)
        return;
    log().write("Enter");
    // Measured again here: the checkpoint may have hopped in an earlier physics step of this same frame,
    // and a stale distance would miss the one entry the destination makes.
    measureDistance();
    // A destination reached off the route does not count.
    if (distance < 10.0f) {
        time().timeScale = 0.5f;
        startSequence(LevelCompleted());
    }
}

eng::TimedSequence VehicleSpawner::LevelCompleted() {
    return showPanelAfter(*this, _GameMaster, 2.0f, data::panel::LevelComplete,
                          "VehicleSpawner: no GameMaster in the scene to complete the level");
}
