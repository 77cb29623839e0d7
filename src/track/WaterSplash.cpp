#include "track/WaterSplash.h"
#include "audio/SoundSettings.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/physics/Collider.h"

void WaterSplash::onStart() {
    if (waterSplashImage)
        waterSplashImage->object().setActive(false);
    else
        log().warn("WaterSplash on '" + name() + "': waterSplashImage is not set");
}

namespace {
// A lake ends the attempt elsewhere; a ford across the road only splashes.
bool splashes(const eng::Collider& other) {
    return other.object().tag == "water" || other.object().tag == "ford";
}
} // namespace

void WaterSplash::onTriggerEnter(eng::Collider& other) {
    if (splashes(other)) showSplash(true);
}

void WaterSplash::onTriggerExit(eng::Collider& other) {
    if (splashes(other)) showSplash(false);
}

void WaterSplash::showSplash(bool inWater) {
    if (waterSplashImage) waterSplashImage->object().setActive(inWater);
    // The overlay has already been switched by now, so it follows the water even with sound
    // effects turned off.
    if (!SoundSettings(engine()).effectsOn()) return;
    if (auto* sound = object().getComponent<eng::AudioSource>()) {
        if (inWater)
            sound->play();
        else
            sound->stop();
    }
}
