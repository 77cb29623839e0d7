#include "content/DrivingScene.h"
#include "content/Scenes.h"
#include "content/UiBuild.h"

namespace content {

namespace {
// Stand-in for a scene another part of the game fills in.
void placeholder(eng::Scene& s) { text(s, "Title", nullptr, at(0.5f, 0.5f, 0, 0, 900, 80), s.name(), 48); }
} // namespace

void registerGame(eng::Engine& engine) {
    engine.addScene(SplashScene, buildSplash);
    engine.addScene(MainMenuScene, placeholder);
    engine.addScene(GamePlayScene, [](eng::Scene& s) { buildDrivingScene(s, DrivingKind::Hills); });
    engine.addScene(ChallengeScene, [](eng::Scene& s) { buildDrivingScene(s, DrivingKind::Mountains); });
    engine.addScene(ShowroomScene, placeholder);
    engine.addScene(MenuScene, placeholder);
    engine.addScene(HillScene, buildHillScene);
    registerVehicleTemplates(engine);
}

} // namespace content
