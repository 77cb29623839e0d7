#include "play/FreeDrive.h"
#include "audio/SoundSettings.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/vehicle/VehicleCamera.h"
#include "platform/vehicle/VehicleController.h"

void FreeDrive::onStart() {
    SoundSettings sound(engine());
    sound.applyVolume();
    if (music) {
        if (sound.musicOn())
            music->play();
        else
            music->stop();
    }
    int index = prefs().getInt("CarIndex");
    if (index < 0 || index >= int(cars.size()) || !cars[index]) {
        log().warn("FreeDrive: no car " + std::to_string(index) +
                   " in the showroom's list; taking the first");
        index = 0;
    }
    if (cars.empty() || !start) {
        log().warn("FreeDrive: nothing to drive");
        return;
    }
    eng::SceneObject* car =
        engine().instantiate(cars[index], start->transform().position(), start->transform().rotation());
    if (auto* vehicle = car ? car->getComponent<eng::VehicleController>() : nullptr) sound.handTo(*vehicle);
    if (auto* cam = engine().first<eng::VehicleCamera>(); cam && car) cam->setTarget(car);
}
