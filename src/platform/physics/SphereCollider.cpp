/*
 * Builds a Bullet sphere sized by the largest axis scale.
 */
#include "platform/physics/SphereCollider.h"

#include <algorithm>
#include <btBulletCollisionCommon.h>

namespace eng {

ShapeBuild SphereCollider::makeShape(glm::vec3 scale) const {
    ShapeBuild b;
    glm::vec3 s = glm::abs(scale);
    // Scale (1, -2, 1) doubles the radius: 0.5 becomes 1.0.
    float r = std::max(radius * std::max({s.x, s.y, s.z}), 0.005f);
    b.shape = std::make_unique<btSphereShape>(r);
    b.offset = center * scale;
    return b;
}

} // namespace eng
