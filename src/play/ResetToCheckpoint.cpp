#include "play/ResetToCheckpoint.h"
#include "data/Names.h"
#include "platform/engine/Engine.h"
#include "platform/physics/HeightfieldCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/VehicleCamera.h"
#include "platform/vehicle/VehicleController.h"
#include "play/ChekpointHandler.h"
#include "play/GameMaster.h"
#include "play/VehicleSpawner.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Where a vehicle put back on the ground stands before it settles on its springs, as at a spawn.
constexpr float kLift = 0.6f;

} // namespace

eng::SceneObject* ResetToCheckpoint::vehicle() {
    auto* car = engine().first<eng::VehicleController>();
    return car ? &car->object() : nullptr;
}

float ResetToCheckpoint::groundAt(glm::vec3 p, float otherwise) {
    // The ground comes with the level's scene: looked for once, and again only if some of it went.
    if (terrain_.empty() || std::any_of(terrain_.begin(), terrain_.end(), [](auto& r) { return !r; })) {
        terrain_.clear();
        for (eng::HeightfieldCollider* h : engine().all<eng::HeightfieldCollider>())
            terrain_.emplace_back(h);
    }
    std::optional<float> ground;
    for (auto& r : terrain_)
        if (auto y = r->heightAt(p.x, p.z)) ground = std::max(ground.value_or(*y), *y);
    return ground.value_or(otherwise);
}

bool ResetToCheckpoint::belowTheWorld(glm::vec3 p) {
    return p.y < groundAt(p, p.y) - belowGround;
}

bool ResetToCheckpoint::ResetVehicle() {
    if (pressed) pressed();
    return putBack();
}

bool ResetToCheckpoint::putBack() {
    eng::SceneObject* car = vehicle();
    if (!car) return false;
    auto* controller = car->getComponent<eng::VehicleController>();
    eng::Rigidbody* body = controller->body();
    // Paused, finished or lost: the attempt's outcome stands.
    if (!body || body->isKinematic()) return false;
    if (gameMaster && gameMaster->PanelName != data::panel::GamePlay && !gameMaster->keptDriving())
        return false;

    glm::vec3 at;
    glm::vec3 facing(0.0f);
    eng::SceneObject* passed = checkpoint && checkpoint->lastPassedPoint >= 0
                                   ? checkpoint->waypoint(checkpoint->lastPassedPoint)
                                   : nullptr;
    if (passed) {
        at = passed->transform().position();
        // On towards the checkpoint that waits next, whichever way the level runs along the route.
        facing = checkpoint->transform().position() - at;
        facing.y = 0.0f;
        if (glm::length(facing) < 1.0f) facing = passed->transform().forward();
    } else if (spawner && spawner->currentSpawnpoint) {
        at = spawner->currentSpawnpoint->transform().position();
        facing = spawner->currentSpawnpoint->transform().forward();
    } else {
        log().write("ResetToCheckpoint: no checkpoint passed and no spawn point; the vehicle stays");
        return false;
    }
    facing.y = 0.0f;
    float yaw = glm::length(facing) > 1e-3f ? std::atan2(facing.x, facing.z) : 0.0f;
    at.y = groundAt(at, at.y) + kLift;
    controller->placeAt(at, glm::angleAxis(yaw, glm::vec3(0, 1, 0)));
    if (auto* camera = engine().first<eng::VehicleCamera>())
        if (camera->target() == car) camera->snapToTarget();
    ++resets_;
    log().write(
        "ResetToCheckpoint: the vehicle is back " +
        std::string(passed ? "at waypoint " + std::to_string(checkpoint->lastPassedPoint) : "at the spawn"));
    return true;
}

void ResetToCheckpoint::onFrame() {
    bool down = engine().input().keyHeld(eng::Key::R);
    // The key acts at the start of the next frame, as the window's buttons do, so a replay can put
    // the press at the same moment.
    if (down && !keyWasDown_)
        engine().mainThread().post([self = eng::Ref<ResetToCheckpoint>(this)] {
            if (self) self->ResetVehicle();
        });
    keyWasDown_ = down;
    if (eng::SceneObject* car = vehicle())
        if (belowTheWorld(car->transform().position())) putBack();
}
