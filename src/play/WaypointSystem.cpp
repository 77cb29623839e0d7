#include "play/WaypointSystem.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/physics/Collider.h"
#include "progress/CurrentLevel.h"
#include "progress/ScoreManager.h"

#include <string>

void WaypointSystem::onStart() {
    totalWaypoint = int(wayPoints.size());
    if (currentlevel::get() == 1) currentWaypoint = 0;
    moveToCurrent();
}

void WaypointSystem::onTriggerExit(eng::Collider& other) {
    if (other.object().tag == "Player") playerPassed();
}

void WaypointSystem::playerPassed() {
    // With three positions the index runs 0, 1, 2, 0; the count was taken in onStart.
    currentWaypoint = currentWaypoint < totalWaypoint - 1 ? currentWaypoint + 1 : 0;
    if (anim) anim->play("chekpoint");
    if (scoreAnimation) scoreAnimation->play("Score");
    if (auto* sound = object().getComponent<eng::AudioSource>()) sound->play();
    if (addScore)
        addScore->AddScore(50);
    else
        log().warn("WaypointSystem on '" + name() + "': addScore is not set; the pass pays nothing");
    moveToCurrent();
}

void WaypointSystem::moveToCurrent() {
    // An empty list also ends here, since index 0 is already past its end.
    if (currentWaypoint < 0 || currentWaypoint >= int(wayPoints.size()) || !wayPoints[currentWaypoint]) {
        log().warn("WaypointSystem on '" + name() + "': position " + std::to_string(currentWaypoint) +
                   " is not among its " + std::to_string(wayPoints.size()) + "; the marker stays put");
        return;
    }
    transform().setPosition(wayPoints[currentWaypoint]->transform().position());
}
