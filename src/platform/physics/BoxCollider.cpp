/*
 * Builds a Bullet box from the scaled edge lengths, taking absolute values so a mirrored scale
 * still gives positive half extents.
 */
#include "platform/physics/BoxCollider.h"
#include "platform/physics/BulletMath.h"

#include <btBulletCollisionCommon.h>

namespace eng {

ShapeBuild BoxCollider::makeShape(glm::vec3 scale) const {
    ShapeBuild b;
    glm::vec3 half = glm::max(glm::abs(size * scale) * 0.5f, glm::vec3(0.005f));
    b.shape = std::make_unique<btBoxShape>(bt::vec(half));
    b.offset = center * scale;
    return b;
}

} // namespace eng
