#include "content/FordWater.h"
#include "content/VehicleMud.h"
#include "content/WheelSpray.h"
#include "platform/core/SceneObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/WheelProbe.h"

#include <algorithm>
#include <cmath>

namespace content {

namespace {
// The vehicle a collider belongs to: the object of the body it rides on, if it shows mud or spray.
eng::SceneObject* vehicleOf(eng::Collider& c) {
    eng::Rigidbody* body = c.attachedRigidbody();
    eng::SceneObject& o = body ? body->object() : c.object();
    return o.getComponent<VehicleMud>() || o.getComponent<WheelSpray>() ? &o : nullptr;
}
} // namespace

void FordWater::onTriggerEnter(eng::Collider& other) {
    eng::SceneObject* v = vehicleOf(other);
    if (!v) return;
    for (Visitor& w : visitors_)
        if (w.vehicle.get() == v) {
            ++w.colliders;
            return;
        }
    visitors_.push_back({v, 1});
}

void FordWater::onTriggerExit(eng::Collider& other) {
    eng::SceneObject* v = vehicleOf(other);
    for (Visitor& w : visitors_)
        if (v && w.vehicle.get() == v) --w.colliders;
    std::erase_if(visitors_, [](const Visitor& w) { return !w.vehicle || w.colliders <= 0; });
}

void FordWater::onFrame() {
    const glm::mat4 toLocal = glm::inverse(transform().localToWorld());
    for (const Visitor& w : visitors_) {
        eng::SceneObject* v = w.vehicle.get();
        if (!v || !v->live()) continue;
        // The body may dip into the volume above the banks: only a tyre in the water washes.
        bool wet = false;
        for (eng::WheelProbe* p : v->getComponentsInChildren<eng::WheelProbe>()) {
            const glm::vec3 at(toLocal * glm::vec4(p->transform().position(), 1.0f));
            wet = wet ||
                  (std::abs(at.x) <= halfWidth && std::abs(at.z) <= halfLength && at.y - p->radius < 0.0f);
        }
        if (wet) wadeThrough(*v);
    }
}

} // namespace content
