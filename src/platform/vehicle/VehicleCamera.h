#pragma once
#include "platform/core/Component.h"

namespace eng {

// The chase camera; it follows whatever target it is given.
class VehicleCamera : public Component {
public:
    void setTarget(SceneObject* target) { target_ = target; }
    SceneObject* target() const { return target_.get(); }

private:
    Ref<SceneObject> target_;
};

} // namespace eng
