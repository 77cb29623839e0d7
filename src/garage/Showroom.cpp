#include "garage/Showroom.h"
#include "audio/SoundSettings.h"
#include "data/Names.h"
#include "garage/ShowroomHandler.h"
#include "garage/VehicleList.h"
#include "platform/engine/Engine.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/Ui.h"
#include "platform/vehicle/VehicleController.h"
#include "progress/Keys.h"

#include <algorithm>

Showroom* Showroom::Instance(eng::Engine& engine) {
    if (!_instance) _instance = engine.first<Showroom>();
    return _instance.get();
}

int Showroom::playerCoins() const {
    return prefs().getInt(keys::PlayerCoins);
}

void Showroom::onStart() {
    time().timeScale = 1.0f;
    if (VehicleList* list = VehicleList::Instance(engine()))
        playerCars = list->playerCars;
    else
        log().warn("Showroom: no VehicleList in the scene; there are no cars to show");
    carIndex = 0;
    place();
}

void Showroom::onFrame() {
    // Counted first, so that a missing label cannot also freeze the car changes.
    coolDownTime += time().deltaTime;
    CoinsText->text = std::to_string(playerCoins());
}

// Puts a fresh copy of the car at carIndex on the spawn point.
void Showroom::place() {
    if (carIndex < 0 || carIndex >= int(playerCars.size())) {
        log().warn("Showroom: no car " + std::to_string(carIndex) + " to show");
        currentCar = nullptr;
        return;
    }
    const eng::Transform& at = spawnTransform->transform();
    currentCar = engine().instantiate(playerCars[carIndex], at.position(), at.rotation());
    // A car on display: it stands still on its spot and nobody drives it.
    if (auto* vehicle = currentCar ? currentCar->getComponent<eng::VehicleController>() : nullptr) {
        SoundSettings(engine()).handTo(*vehicle);
        if (eng::Rigidbody* body = vehicle->body()) body->setKinematic(true);
        // Held still, it never settles on its springs: stand it on its wheels at rest.
        float lift = 0.0f;
        for (const glm::vec3& w : vehicle->def.wheelPositions)
            lift = std::max(lift, vehicle->def.wheelRadius - w.y);
        currentCar->transform().setPosition(at.position() + at.up() * lift);
    }
}

void Showroom::SpawnCar() {
    if (coolDownTime < kCoolDown) return;
    // Hidden at once so that nothing finds it again before it is freed at the end of the frame.
    if (eng::SceneObject* shown = engine().findTagged("Player")) {
        shown->setActive(false);
        shown->destroy();
    }
    // A car template without the tag must not stay behind either.
    if (currentCar) {
        currentCar->setActive(false);
        currentCar->destroy();
    }
    place();
    if (ShowroomHandler* handler = ShowroomHandler::Instance(engine()))
        handler->notEnoughCoins->setActive(false);
}

void Showroom::positiveCarIndex() {
    if (coolDownTime < kCoolDown) return;
    carIndex = carIndex < int(playerCars.size()) - 1 ? carIndex + 1 : 0;
    SpawnCar();
    coolDownTime = 0.0f;
}

void Showroom::negativeCarIndex() {
    if (coolDownTime < kCoolDown) return;
    carIndex = carIndex > 0 ? carIndex - 1 : int(playerCars.size()) - 1;
    SpawnCar();
    coolDownTime = 0.0f;
}

void Showroom::Select() {
    engine().loadScene(data::scene::Menu);
}

void Showroom::GamePlay() {
    prefs().setInt(keys::CarIndex, carIndex);
    engine().loadScene(data::scene::Hill);
}
