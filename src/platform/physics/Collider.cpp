#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

#include <BulletCollision/CollisionShapes/btStridingMeshInterface.h>
#include <btBulletCollisionCommon.h>

namespace eng {

// Defined here because the unique_ptr members need complete Bullet types to delete what they hold.
ShapeBuild::ShapeBuild() = default;
ShapeBuild::~ShapeBuild() = default;
ShapeBuild::ShapeBuild(ShapeBuild&&) noexcept = default;
ShapeBuild& ShapeBuild::operator=(ShapeBuild&&) noexcept = default;

Collider::Collider() = default;
Collider::~Collider() = default;

Rigidbody* Collider::attachedRigidbody() const {
    for (SceneObject* o = &object(); o; o = o->parent())
        for (Rigidbody* rb : o->getComponents<Rigidbody>())
            if (rb->liveAndEnabled()) return rb;
    return nullptr;
}

void Collider::refresh() {
    if (registered_) service<PhysicsWorld>().changed(*this);
}

void Collider::onEnable() {
    service<PhysicsWorld>().add(*this);
}
void Collider::onDisable() {
    service<PhysicsWorld>().remove(*this);
}

GroundMaterial Collider::groundAt(glm::vec3) const {
    return ground;
}

} // namespace eng
