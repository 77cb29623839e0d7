#include "rendering/SceneLight.h"
#include "progress/CurrentLevel.h"

#include <algorithm>
#include <cmath>

namespace {

glm::vec3 mix(glm::vec3 a, glm::vec3 b, float t) {
    return a + (b - a) * t;
}

} // namespace

void SceneLight::apply(eng::RenderSettings& rs, const data::LevelLook& look) {
    const eng::RenderSettings plain;
    rs.sunDirection = plain.sunDirection;
    rs.sunColor = plain.sunColor;
    rs.ambientColor = plain.ambientColor;
    rs.sky = plain.sky;
    // An hour of zero or less means none is given, and the default sun and sky stand.
    if (look.hour > 0.0f) {
        // The sun climbs from the east at six to its highest at one and sets in the west at eight.
        float h = std::clamp(look.hour, 5.0f, 21.0f);
        // For example 9.5 gives 0.5, and the sun stands 58 * sin(45°), about 41 degrees up.
        float day = h < 13.0f ? (h - 6.0f) / 7.0f : 1.0f + (h - 13.0f) / 7.0f; // 0 rise, 1 noon, 2 set
        float elevation =
            glm::radians(std::max(3.0f, 58.0f * std::sin(std::clamp(day, 0.0f, 2.0f) * 1.5708f)));
        if (h < 6.0f || h > 20.0f) elevation = glm::radians(3.0f);
        // The day is not clamped here, so at five the sun is still a little north of its sunrise
        // point, at about -91 degrees.
        float azimuth = glm::radians(-80.0f + 80.0f * day); // east ... south ... west
        glm::vec3 toSun(std::cos(elevation) * std::sin(azimuth), std::sin(elevation),
                        std::cos(elevation) * std::cos(azimuth));
        // Light travels from the sun to the ground, hence the sign.
        rs.sunDirection = -toSun;
        // Low sun: warm, weak light, a pale-orange horizon and a deeper zenith.
        float high = std::clamp(glm::degrees(elevation) / 35.0f, 0.0f, 1.0f);
        rs.sunColor = mix({0.95f, 0.55f, 0.30f}, plain.sunColor, high) * (0.55f + 0.45f * high);
        rs.ambientColor = mix({0.30f, 0.27f, 0.36f}, plain.ambientColor, high);
        rs.sky.zenith = mix({0.16f, 0.22f, 0.45f}, plain.sky.zenith, high);
        rs.sky.horizon = mix({0.93f, 0.58f, 0.38f}, plain.sky.horizon, high);
        rs.sky.ground = mix({0.25f, 0.22f, 0.22f}, plain.sky.ground, high);
        rs.sky.lightsOn = glm::degrees(elevation) < 12.0f;
    }
    // A negative cover keeps the default clouds.
    if (look.cloudCover >= 0.0f) rs.sky.cloudCover = std::min(look.cloudCover, 1.0f);
    // Haze scales the default fog, and the floor keeps a twentieth of it even at zero haze.
    rs.sky.fogDensity = plain.sky.fogDensity * std::max(look.haze, 0.05f);
    rs.vegetationScale = std::max(look.vegetation, 0.0f);
}

void SceneLight::onStart() {
    data::LevelLook chosen = look;
    if (fromLevel)
        if (const data::Level* level = data::findLevel(currentlevel::get())) chosen = level->look;
    apply(service<eng::RenderSettings>(), chosen);
}
