#pragma once
#include "data/LevelTable.h"
#include "platform/core/Component.h"
#include "platform/render/Renderer.h"

// The sun, sky and haze of a scene, set on the render settings when the scene starts. A driving
// scene takes the look of the level being played; menus and the garage keep the one they are given.
class SceneLight : public eng::Component {
  public:
    data::LevelLook look;
    bool fromLevel = false; // take the look of the current level

    void onStart() override;

    // The light of `look` on top of the scene's own (the render settings' defaults).
    static void apply(eng::RenderSettings& settings, const data::LevelLook& look);
};
