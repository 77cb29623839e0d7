#pragma once
#include <LinearMath/btQuaternion.h>
#include <LinearMath/btTransform.h>
#include <LinearMath/btVector3.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

// Conversions between the engine's glm types and Bullet's.
namespace eng::bt {

inline btVector3 vec(glm::vec3 v) {
    return {v.x, v.y, v.z};
}
inline glm::vec3 vec(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion quat(glm::quat q) {
    return {q.x, q.y, q.z, q.w};
}
inline glm::quat quat(const btQuaternion& q) {
    return {q.w(), q.x(), q.y(), q.z()};
}
inline btTransform pose(glm::vec3 p, glm::quat q) {
    return btTransform(quat(q), vec(p));
}

} // namespace eng::bt
