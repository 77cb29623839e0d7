#include "garage/RotateCamers.h"
#include "platform/engine/Engine.h"
#include "platform/render/Camera.h"

#include <algorithm>

namespace {
float lerp(float a, float b, float t) {
    return a + (b - a) * std::clamp(t, 0.0f, 1.0f);
}
} // namespace

void RotateCamers::onFrame() {
    const eng::Input& input = engine().input();
    const float dt = time().deltaTime;
    eng::Camera* camera = eng::Camera::main(engine());
    if (!camera && !warnedNoCamera_) {
        warnedNoCamera_ = true;
        log().warn("RotateCamers: no main camera; the garage orbits without zooming");
    }

    // Two or more fingers are a pinch or a stray palm, not a drag: treated as no touch.
    if (input.touchCount() == 1) {
        const eng::Touch& touch = input.touch(0);
        if (touch.phase == eng::TouchStage::Moving) {
            // A fast swipe must not fling the view.
            const float d = std::clamp(touch.movedBy.x, -2.0f, 2.0f);
            x = lerp(x, d * cameraRotateSpeed, dt * 3.0f);
            if (camera) camera->fieldOfView = lerp(std::clamp(camera->fieldOfView, 50.0f, 60.0f), 50.0f, dt);
        }
    } else {
        x = lerp(x, cameraRotateSpeed * 0.02f, dt * 3.0f);
        if (camera) camera->fieldOfView = lerp(camera->fieldOfView, 60.0f, dt);
    }

    // Per frame, not per second: the orbit is faster at higher frame rates.
    transform().orbit(VehicleModels->transform().position(), {0.0f, 1.0f, 0.0f}, x);
}
