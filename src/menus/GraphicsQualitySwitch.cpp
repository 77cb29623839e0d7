/*
 * Steps the engine's graphics quality and rewrites the label every frame, so a change made
 * elsewhere shows too.
 */
#include "menus/GraphicsQualitySwitch.h"
#include "platform/engine/Engine.h"

#include <string>

void GraphicsQualitySwitch::NextQuality() {
    engine().graphicsQuality().cycle();
    // Brings the label up to date within the press itself.
    onFrame();
}

void GraphicsQualitySwitch::onFrame() {
    if (label)
        label->text = std::string("Graphics: ") +
                      eng::GraphicsQualityChoice::name(engine().graphicsQuality().current());
}
