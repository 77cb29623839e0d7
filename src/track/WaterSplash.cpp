/*
 * Turns the overlay and the splash sound on and off from the water trigger's enter and exit, both
 * through one helper.
 */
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

void WaterSplash::onTriggerEnter(eng::Collider& other) {
    if (other.object().tag == "water") showSplash(true);
}

void WaterSplash::onTriggerExit(eng::Collider& other) {
    if (other.object().tag == "water") showSplash(false);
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
