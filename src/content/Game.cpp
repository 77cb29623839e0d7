#include "audio/SoundSettings.h"
#include "content/DrivingScene.h"
#include "content/Scenes.h"

namespace content {

void registerGame(eng::Engine& engine, GameManagerAdditions additions) {
    engine.addScene(SplashScene, buildSplash);
    engine.addScene(MainMenuScene, buildMainMenu);
    engine.addScene(GamePlayScene,
                    [additions](eng::Scene& s) { buildDrivingScene(s, DrivingKind::Hills, additions); });
    engine.addScene(ChallengeScene,
                    [additions](eng::Scene& s) { buildDrivingScene(s, DrivingKind::Mountains, additions); });
    engine.addScene(ShowroomScene, buildShowroom);
    engine.addScene(MenuScene, buildMenuHub);
    engine.addScene(HillScene, buildHillScene);
    registerVehicleTemplates(engine);
    // The player's volume holds from the first frame, before any screen with sound has started.
    SoundSettings(engine).applyVolume();
}

} // namespace content
