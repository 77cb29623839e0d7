#include "platform/vehicle/WheelProbe.h"
#include "platform/core/Runtime.h"
#include "platform/physics/BulletMath.h"
#include "platform/vehicle/VehicleController.h"

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <algorithm>

namespace eng {

namespace {

const btWheelInfo* infoOf(VehicleController* v, int index) {
    return v ? v->wheelInfo(index) : nullptr;
}

VehicleController* vehicleAbove(SceneObject& o) {
    for (SceneObject* p = &o; p; p = p->parent())
        if (auto* v = p->getComponent<VehicleController>()) return v;
    return nullptr;
}

} // namespace

bool WheelProbe::isGrounded() const {
    const btWheelInfo* i = infoOf(vehicle_, index_);
    return i && i->m_raycastInfo.m_isInContact;
}

float WheelProbe::rpm() const {
    return vehicle_ ? rpm_ : 0.0f;
}

float WheelProbe::suspensionLength() const {
    const btWheelInfo* i = infoOf(vehicle_, index_);
    return i ? i->m_raycastInfo.m_suspensionLength : suspensionRestLength;
}

float WheelProbe::traction() const {
    if (!isGrounded()) return 0.0f;
    return slip_ <= 1.0f ? 1.0f : std::max(0.0f, 2.0f - slip_);
}

glm::vec3 WheelProbe::contactPoint() const {
    const btWheelInfo* i = infoOf(vehicle_, index_);
    return i ? bt::vec(i->m_raycastInfo.m_contactPointWS) : transform().position();
}

glm::vec3 WheelProbe::contactNormal() const {
    const btWheelInfo* i = infoOf(vehicle_, index_);
    return i ? bt::vec(i->m_raycastInfo.m_contactNormalWS) : glm::vec3(0, 1, 0);
}

void WheelProbe::onEnable() {
    if (VehicleController* v = vehicleAbove(object())) v->wheelsChanged();
}

void WheelProbe::onDisable() {
    if (vehicle_)
        vehicle_->wheelsChanged(this);
    else if (VehicleController* v = vehicleAbove(object()))
        v->wheelsChanged();
}

} // namespace eng
