#pragma once
#include "WindowWorld.h"
#include "content/LevelRun.h"
#include "menus/LockingManagementMountain.h"
#include "platform/render/Camera.h"
#include "play/GameMaster.h"
#include "replay/RecordedGame.h"

#include <optional>

// A level as the player starts it, in a real window: loaded, a first frame drawn, run to the go.
struct LevelWindow : WindowWorld {
    explicit LevelWindow(int level) {
        LockingManagementMountain::LevelNumberM = level;
        replay::registerRecordedGame(engine);
        engine.loadSceneNow(content::sceneForLevel(level));
        frames(2);
        framesToTheStart<GameMaster>();
    }
    ~LevelWindow() { LockingManagementMountain::LevelNumberM = 1; }

    eng::Camera& camera() { return *eng::Camera::main(engine); }
    // Where a point of the world falls in the window, in pixels from the top left; none behind.
    std::optional<glm::vec2> onScreen(glm::vec3 world) {
        eng::Camera* cam = eng::Camera::main(engine);
        if (!cam) return std::nullopt;
        glm::vec4 c = cam->projectionMatrix() * cam->viewMatrix() * glm::vec4(world, 1.0f);
        if (c.w <= 0.0f) return std::nullopt;
        return glm::vec2((c.x / c.w * 0.5f + 0.5f) * float(host->captureWidth()),
                         (0.5f - c.y / c.w * 0.5f) * float(host->captureHeight()));
    }
};
