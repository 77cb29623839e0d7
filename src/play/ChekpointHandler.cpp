#include "play/ChekpointHandler.h"
#include "menus/LockingManagementMountain.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/physics/Collider.h"
#include "play/TimeCounter.h"
#include "progress/ScoreManager.h"

#include <array>
#include <string>

namespace {

constexpr std::array<ChekpointHandler::LevelEntry, 29> kLevels{{
    {1, 4, 0, 45},   {2, 12, 1, 0},    {3, 22, 1, 30},  {4, 35, 2, 0},    {5, 49, 1, 30},  {6, 56, 1, 15},
    {7, 62, 2, 0},   {8, 81, 4, 0},    {9, 102, 2, 30}, {10, 115, 3, 0},  {11, 128, 3, 0}, {12, 151, 3, 0},
    {13, 0, 3, 0},   {14, 12, 2, 0},   {15, 92, 2, 0},  {16, 111, 2, 30}, {17, 121, 3, 0}, {18, 127, 3, 30},
    {19, 0, 2, 30},  {20, 0, 3, 30},   {21, 31, 4, 0},  {22, 57, 4, 30},  {23, 84, 4, 30}, {24, 92, 3, 0},
    {25, 111, 3, 0}, {26, 121, 2, 30}, {27, 127, 5, 0}, {28, 0, 8, 0},    {29, 0, 9, 0},
}};

constexpr int kLevelWithArrow = 19;

} // namespace

const ChekpointHandler::LevelEntry* ChekpointHandler::findLevel(int level) {
    for (const LevelEntry& e : kLevels)
        if (e.level == level) return &e;
    return nullptr;
}

void ChekpointHandler::TimeSetLevels(float m, float s) {
    if (!timeset) {
        log().write("ChekpointHandler on '" + name() +
                    "': timeset is not set; the level keeps the scene's limit");
        return;
    }
    timeset->Minutes = m;
    timeset->Seconds = s;
}

eng::SceneObject* ChekpointHandler::waypoint(int index) {
    if (!container) {
        log().write("ChekpointHandler on '" + name() + "': container is not set");
        return nullptr;
    }
    const auto& points = container->waypoints;
    if (index < 0 || index >= int(points.size()) || !points[index]) {
        log().write("ChekpointHandler on '" + name() + "': waypoint " + std::to_string(index) +
                    " is not on the route of " + std::to_string(points.size()));
        return nullptr;
    }
    return points[index].get();
}

void ChekpointHandler::onStart() {
    totalPoints = container ? int(container->waypoints.size()) : 0;
    // Levels outside the table keep the scene's own start point and limit.
    if (const LevelEntry* entry = findLevel(LockingManagementMountain::LevelNumberM)) {
        currentPoint = entry->firstWaypoint;
        TimeSetLevels(float(entry->minutes), float(entry->seconds));
        if (entry->level == kLevelWithArrow) {
            eng::SceneObject* arrow = engine().findObject("Level5Arrow");
            if (arrow && arrow->child(0))
                arrow->child(0)->setActive(true);
            else
                log().write("ChekpointHandler: no \"Level5Arrow\" with a child to show");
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
    if (currentPoint < count - 1) {
        if (ScoreManager* counter = ScoreManager::Instance(engine()))
            counter->AddScore(20);
        else
            log().write("ChekpointHandler: no ScoreManager in the scene; the checkpoint pays nothing");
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
