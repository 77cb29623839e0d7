#include "play/ChekpointHandler.h"
#include "data/Names.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/physics/Collider.h"
#include "play/TimeCounter.h"
#include "progress/CurrentLevel.h"
#include "progress/ScoreManager.h"

#include <cmath>
#include <string>

const ChekpointHandler::LevelEntry* ChekpointHandler::findLevel(int level) {
    return data::findLevel(level);
}

void ChekpointHandler::TimeSetLevels(float m, float s) {
    if (!timeset) {
        log().warn("ChekpointHandler on '" + name() +
                   "': timeset is not set; the level keeps the scene's limit");
        return;
    }
    timeset->Minutes = m;
    timeset->Seconds = s;
}

eng::SceneObject* ChekpointHandler::waypoint(int index) {
    if (!container) {
        log().warn("ChekpointHandler on '" + name() + "': container is not set");
        return nullptr;
    }
    const auto& points = container->waypoints;
    // The range is tested before the slot is read; a slot within the range can still be empty and
    // is refused with the same message.
    if (index < 0 || index >= int(points.size()) || !points[index]) {
        log().warn("ChekpointHandler on '" + name() + "': waypoint " + std::to_string(index) +
                   " is not on the route of " + std::to_string(points.size()));
        return nullptr;
    }
    return points[index].get();
}

void ChekpointHandler::onStart() {
    totalPoints = container ? int(container->waypoints.size()) : 0;
    // Levels outside the table keep the scene's own start point and limit.
    if (const LevelEntry* entry = findLevel(currentlevel::get())) {
        // A level played in the other scene (Next after level 14) runs over the route this scene lays
        // out on its entries, as the spawn layout and the autopilot's plan do; one on a ground of its
        // own drives its own route wherever it is played.
        const LevelEntry* route = entry;
        const auto kind = data::kindOfScene(engine().activeScene().name().c_str());
        if (kind && *kind != entry->kind && entry->number != data::garageDrive() && !entry->ground.own())
            if (const LevelEntry* here = data::levelStartingAt(*kind, entry->spawnEntry)) route = here;
        currentPoint = route->firstWaypoint;
        required = route->checkpoints;
        TimeSetLevels(float(entry->minutes), float(entry->seconds));
        // An arrow at the start shows the way.
        if (entry->showsArrow) {
            eng::SceneObject* arrow = engine().findObject(data::object::ClimbArrow);
            if (arrow && arrow->child(0))
                arrow->child(0)->setActive(true);
            else
                log().warn(std::string("ChekpointHandler: no \"") + data::object::ClimbArrow +
                           "\" with a child to show");
        }
    }
    if (eng::SceneObject* p = waypoint(currentPoint))
        transform().setPositionAndRotation(p->transform().position(), p->transform().rotation());
}

namespace {

// A frame never carries a vehicle farther than this along the route (the longest frame at top
// speed); a longer move is a reset or a new vehicle, which crosses no line.
constexpr float kLongestMove = 20.0f;
// How many gates past the waiting one a crossing skips it by.
constexpr int kGatesAhead = 3;
// Beyond this, a vehicle crossing the gate's line is on another part of the route.
constexpr float kNearTheGate = 60.0f;

} // namespace

bool ChekpointHandler::crossed(int index, glm::vec3 before, glm::vec3 after, float reach) {
    const auto& points = container->waypoints;
    if (index < 0 || index >= int(points.size()) || !points[index]) return false;
    const eng::Transform& gate = points[index]->transform();
    const glm::vec3 at = gate.position();
    glm::vec3 ahead = gate.forward(), right = gate.right();
    const float from = glm::dot(before - at, ahead), to = glm::dot(after - at, ahead);
    if (!(from < 0.0f && to >= 0.0f)) return false;
    // Where between the two positions the line was crossed, and how far from the centre.
    const float share = from == to ? 0.0f : -from / (to - from);
    return std::abs(glm::dot(before + (after - before) * share - at, right)) <= reach;
}

// Watches the player's vehicle cross the lines of the waiting gate and the ones after it. A pass
// the trigger counted has moved the checkpoint on before the frame, so a crossing of the waiting
// gate's own line is one outside it.
void ChekpointHandler::onFrame() {
    if (!player_) player_ = engine().findTagged("Player");
    eng::SceneObject* car = player_.get();
    if (!car || !container) {
        hadVehicle_ = false;
        return;
    }
    const glm::vec3 now = car->transform().position();
    const glm::vec3 before = lastVehicleAt_;
    const bool moved = hadVehicle_ && glm::length(now - before) <= kLongestMove;
    lastVehicleAt_ = now;
    hadVehicle_ = true;
    if (!moved || missedPoint == currentPoint) return;
    const int count = int(container->waypoints.size());
    bool missedIt = crossed(currentPoint, before, now, kNearTheGate);
    for (int k = 1; k <= kGatesAhead && !missedIt && count > 0; ++k)
        missedIt = crossed((currentPoint + k) % count, before, now, postOffset + fairMargin);
    if (missedIt) {
        missedPoint = currentPoint;
        log().write("ChekpointHandler: the gate at waypoint " + std::to_string(currentPoint) + " was missed");
    }
}

void ChekpointHandler::onTriggerEnter(eng::Collider& other) {
    if (other.object().tag == "Player") playerPassed();
}

void ChekpointHandler::playerPassed() {
    if (auto* sound = object().getComponent<eng::AudioSource>()) sound->play();
    const int count = container ? int(container->waypoints.size()) : 0;
    lastPassedPoint = currentPoint;
    ++passes;
    missedPoint = -1;
    if (currentPoint < count - 1) {
        if (ScoreManager* counter = ScoreManager::Instance(engine()))
            counter->AddScore(20);
        else
            log().warn("ChekpointHandler: no ScoreManager in the scene; the checkpoint pays nothing");
        if (scoreAnim) scoreAnim->play("Score");
        ++currentPoint;
    } else {
        // Back to the start of the route; the wrap pays nothing.
        currentPoint = 0;
    }
    // The route's parent sits at the origin, so the local position is where it stands in the world.
    if (eng::SceneObject* p = waypoint(currentPoint))
        transform().setPositionAndRotation(p->transform().localPosition(), p->transform().rotation());
}
