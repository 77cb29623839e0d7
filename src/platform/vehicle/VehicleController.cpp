#include "platform/vehicle/VehicleController.h"
#include "platform/core/Engine.h"

namespace eng {

void VehicleController::onStart() {
    if (prefs().getString("SoundOn") == "False")
        if (SceneObject* sounds = object().findChild("All Audio Sources")) sounds->setActive(false);
}

} // namespace eng
