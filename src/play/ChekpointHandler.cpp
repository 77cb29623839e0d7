#include "play/ChekpointHandler.h"
#include "data/Names.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/physics/Collider.h"
#include "play/TimeCounter.h"
#include "progress/CurrentLevel.h"
#include "progress/ScoreManager.h"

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
        // out on its entries, as the spawn layout and the autopilot's plan do.
        const LevelEntry* route = entry;
        const auto kind = data::kindOfScene(engine().activeScene().name().c_str());
        if (kind && *kind != entry->kind && entry->number != data::garageDrive())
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

void ChekpointHandler::onTriggerEnter(eng::Collider& other) {
    if (other.object().tag == "Player") playerPassed();
}

void ChekpointHandler::playerPassed() {
    if (auto* sound = object().getComponent<eng::AudioSource>()) sound->play();
    const int count = container ? int(container->waypoints.size()) : 0;
    lastPassedPoint = currentPoint;
    ++passes;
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
