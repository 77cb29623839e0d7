#include "platform/render/Camera.h"
#include "platform/core/Runtime.h"
#include "platform/render/Renderer.h"

#include <glm/gtc/matrix_transform.hpp>

namespace eng {

glm::mat4 Camera::viewMatrix() const {
    if (view_) return *view_;
    // Rigid part of the transform only: scale does not distort a view.
    glm::mat4 world =
        glm::translate(glm::mat4(1.0f), transform().position()) * glm::mat4_cast(transform().rotation());
    return glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * glm::inverse(world);
}

glm::mat4 Camera::defaultProjection(float fovDeg, float a, float n, float f) {
    return glm::perspective(glm::radians(fovDeg), a, n, f);
}

glm::mat4 Camera::projectionMatrix() const {
    if (projection_) return *projection_;
    if (orthographic) {
        float h = orthographicSize, w = h * aspect;
        return glm::ortho(-w, w, -h, h, nearClip, farClip);
    }
    return defaultProjection(fieldOfView, aspect, nearClip, farClip);
}

// Replaces the projection's near plane by `clipPlane`, keeping the far plane's corner in place
// (the standard oblique near-plane construction for OpenGL-style clip space).
glm::mat4 Camera::clippedProjection(const glm::vec4& clipPlane) const {
    glm::mat4 p = projectionMatrix();
    glm::mat4 inv = glm::inverse(p);
    glm::vec4 q = inv * glm::vec4(glm::sign(clipPlane.x), glm::sign(clipPlane.y), 1.0f, 1.0f);
    glm::vec4 c = clipPlane * (2.0f / glm::dot(clipPlane, q));
    // Third row = c - fourth row.
    p[0][2] = c.x - p[0][3];
    p[1][2] = c.y - p[1][3];
    p[2][2] = c.z - p[2][3];
    p[3][2] = c.w - p[3][3];
    return p;
}

void Camera::render() {
    if (Renderer* r = services().find<Renderer>()) r->renderCamera(*this);
}

Camera* Camera::main(Runtime& runtime) {
    for (Camera* c : runtime.all<Camera>())
        if (c->enabled() && c->tag() == "ViewCamera") return c;
    return nullptr;
}

} // namespace eng
