/*
 * Builds a Bullet capsule whose radius follows the wider of the X and Z scales.
 */
#include "platform/physics/CapsuleCollider.h"

#include <algorithm>
#include <btBulletCollisionCommon.h>

namespace eng {

ShapeBuild CapsuleCollider::makeShape(glm::vec3 scale) const {
    ShapeBuild b;
    glm::vec3 s = glm::abs(scale);
    float r = std::max(radius * std::max(s.x, s.z), 0.005f);
    float h = std::max(height * s.y, 2.0f * r);
    // Bullet's height excludes the caps: radius 0.5 and height 2 pass 1.
    b.shape = std::make_unique<btCapsuleShape>(r, h - 2.0f * r);
    b.offset = center * scale;
    return b;
}

} // namespace eng
