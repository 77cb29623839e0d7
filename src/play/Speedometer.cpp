#include "play/Speedometer.h"
#include "platform/engine/Engine.h"
#include "platform/render/Renderer.h"
#include "platform/vehicle/VehicleController.h"

#include <cmath>
#include <string>

void Speedometer::onFrame() {
    // Figures for the player's eyes: where no frame is drawn nobody reads them.
    if (const auto* drawn = services().find<eng::RenderSettings>(); drawn && !drawn->seen) return;
    auto* car = engine().first<eng::VehicleController>();
    if (!car) return;
    if (eng::Text* t = speedText.get())
        t->text = std::to_string(int(std::round(std::abs(car->forwardSpeed()) * 3.6f)));
    if (eng::Text* t = gearText.get())
        t->text = car->gear() < 0 ? "Gear R" : "Gear " + std::to_string(car->gear());
}
