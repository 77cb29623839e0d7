// The ghost: a recorded run driven beside the player that touches nothing of the player's game.
#include "replay/GhostCar.h"
#include "ReplayTestSupport.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"
#include "platform/vehicle/VehicleController.h"
#include "play/ChekpointHandler.h"
#include "play/GameMaster.h"
#include "replay/RecordedGame.h"
#include "replay/ReplayLibrary.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace replay;
namespace fs = std::filesystem;

namespace {

// Level 1 with the player standing still at the start.
struct StandingPlayer {
    eng::Engine engine;
    explicit StandingPlayer(std::function<void(eng::Engine&)> before = {}) {
        replaytest::resetStatics();
        replay::registerRecordedGame(engine);
        if (before) before(engine);
        LockingManagementMountain::LevelNumberM = 1;
        engine.loadSceneNow(content::GamePlayScene);
        engine.runFrames(3);
    }
    ~StandingPlayer() { replaytest::resetStatics(); }
    GhostCar& ghost() { return *engine.first<GhostCar>(); }
    eng::VehicleController& player() { return *engine.first<eng::VehicleController>(); }
};

} // namespace

TEST(GhostCar, DrivesTheRunSeeThroughAndTouchesNothingOfThePlayers) {
    const Replay run = replaytest::recordAutopilot(1).replay;
    ASSERT_TRUE(run.outcome.won());
    StandingPlayer game;
    auto& cp = *game.engine.first<ChekpointHandler>();
    const int point = cp.currentPoint;
    const int coins = ScoreManager::Instance(game.engine)->score;
    const glm::vec3 standing = game.player().transform().position();
    eng::SceneObject* playerObject = game.engine.findTagged("Player");
    ASSERT_EQ(playerObject, &game.player().object());

    game.ghost().drive(run);
    ASSERT_TRUE(game.ghost().driving());
    // Past the ghost's own finish: it passed every checkpoint of its run and won its game.
    game.engine.runGameSeconds(run.outcome.finishMs / 1000.0 + 1.0);

    eng::SceneObject* model = game.ghost().model();
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->live());
    EXPECT_GT(glm::distance(model->transform().position(), standing), 30.0f);
    auto renderers = model->getComponentsInChildren<eng::MeshRenderer>(true);
    ASSERT_FALSE(renderers.empty());
    for (auto* r : renderers)
        EXPECT_LT(r->commonMaterial()->color.a, 1.0f) << r->object().name;
    EXPECT_TRUE(model->getComponentsInChildren<eng::Collider>(true).empty());
    EXPECT_TRUE(model->getComponentsInChildren<eng::Rigidbody>(true).empty());
    EXPECT_TRUE(model->getComponentsInChildren<eng::VehicleController>(true).empty());
    EXPECT_TRUE(model->tag.empty());

    // The player's game is as it was: one vehicle, standing; the checkpoint, coins and panel unmoved.
    EXPECT_EQ(game.engine.all<eng::VehicleController>().size(), 1u);
    EXPECT_EQ(game.engine.findTagged("Player"), playerObject);
    EXPECT_LT(glm::distance(game.player().transform().position(), standing), 0.5f);
    EXPECT_EQ(cp.currentPoint, point);
    EXPECT_EQ(ScoreManager::Instance(game.engine)->score, coins);
    EXPECT_EQ(game.engine.prefs().getInt("HightScore"), coins);
    EXPECT_EQ(game.engine.first<GameMaster>()->PanelName, "GamePlayPanel");
    EXPECT_EQ(LockingManagementMountain::LevelNumberM, 1);
}

// The library's best run of the level drives as the ghost, unless the setting turns ghosts off.
TEST(GhostCar, TheBestRunComesFromTheLibraryUnlessGhostsAreOff) {
    const fs::path dir = fs::temp_directory_path() / ("offroad-ghost-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const auto bytes = encode(replaytest::recordAutopilot(1).replay);
    std::ofstream(ReplayLibrary::bestFile(dir, 1), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    for (const char* setting : {"", "True", "False"}) {
        StandingPlayer game([&](eng::Engine& e) {
            ReplayLibrary::install(e, dir);
            if (*setting) e.prefs().setString(GhostCar::kGhostsOnKey, setting);
        });
        game.engine.first<ReplayLibrary>()->flush();
        game.engine.runFrames(30);
        EXPECT_EQ(game.ghost().driving(), std::string(setting) != "False") << "GhostsOn=" << setting;
    }
    fs::remove_all(dir);
}
