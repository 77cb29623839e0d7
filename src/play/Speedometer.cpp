#include "play/Speedometer.h"
#include "platform/engine/Engine.h"
#include "platform/vehicle/VehicleController.h"

#include <cmath>
#include <string>

void Speedometer::onFrame() {
    auto* car = engine().first<eng::VehicleController>();
    if (!car) return;
    if (eng::Text* t = speedText.get())
        t->text = std::to_string(int(std::round(std::abs(car->forwardSpeed()) * 3.6f)));
    if (eng::Text* t = gearText.get())
        t->text = car->gear() < 0 ? "Gear R" : "Gear " + std::to_string(car->gear());
}
