#include "play/FreeDrive.h"
#include "platform/engine/Engine.h"
#include "platform/vehicle/VehicleCamera.h"

void FreeDrive::onStart() {
    int index = prefs().getInt("CarIndex");
    if (index < 0 || index >= int(cars.size()) || !cars[index]) {
        log().write("FreeDrive: no car " + std::to_string(index) +
                    " in the showroom's list; taking the first");
        index = 0;
    }
    if (cars.empty() || !start) {
        log().write("FreeDrive: nothing to drive");
        return;
    }
    eng::SceneObject* car =
        engine().instantiate(cars[index], start->transform().position(), start->transform().rotation());
    if (auto* cam = engine().findObjectOfType<eng::VehicleCamera>(); cam && car) cam->setTarget(car);
}
