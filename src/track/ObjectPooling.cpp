#include "track/ObjectPooling.h"
#include "platform/physics/Collider.h"

void ObjectPooling::onTriggerEnter(eng::Collider& other) {
    // It tells the player's vehicle apart, and nothing hangs on that.
    if (other.object().tag == "Player") return;
}
