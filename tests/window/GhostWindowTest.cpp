// A ghost of a recorded run in a real window: drawn, and drawn see-through.
#include "../replay/ReplayTestSupport.h"
#include "WindowWorld.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/vehicle/VehicleController.h"
#include "play/ChekpointHandler.h"
#include "play/GameMaster.h"
#include "replay/GhostCar.h"
#include "replay/RecordedGame.h"

using namespace eng;

TEST(GhostWindow, TheGhostIsDrawnSeeThroughAndLeavesThePlayersGameAlone) {
    OFFROAD_NEED_DISPLAY();
    const replay::Replay run = replaytest::recordAutopilot(1).replay;
    replaytest::resetStatics();
    {
        WindowWorld w;
        ASSERT_TRUE(w.host->ok());
        replay::registerRecordedGame(w.engine);
        LockingManagementMountain::LevelNumberM = 1;
        w.engine.loadSceneNow(content::GamePlayScene);
        w.frames(3);
        w.framesToTheStart<GameMaster>();
        auto& ghost = *w.engine.first<GhostCar>();
        auto& cp = *w.engine.first<ChekpointHandler>();
        const int point = cp.currentPoint;
        ghost.drive(run);
        // The ghost pulls away in front of the standing player, into the chase camera's view.
        w.frames(200);
        SceneObject* model = ghost.model();
        ASSERT_NE(model, nullptr);
        auto* player = w.engine.first<VehicleController>();
        ASSERT_GT(glm::distance(model->transform().position(), player->transform().position()), 15.0f);

        // Where the ghost's body is on the screen.
        Camera* cam = nullptr;
        for (Camera* c : w.engine.all<Camera>())
            if (!c->targetTexture && (!cam || c->depth > cam->depth)) cam = c;
        ASSERT_NE(cam, nullptr);
        glm::vec3 body = model->transform().transformPoint({0, 0.9f, 0});
        glm::vec4 clip = cam->projectionMatrix() * cam->viewMatrix() * glm::vec4(body, 1);
        ASSERT_GT(clip.w, 0.0f);
        int cx = int((clip.x / clip.w * 0.5f + 0.5f) * w.host->captureWidth());
        int cy = int((0.5f - clip.y / clip.w * 0.5f) * w.host->captureHeight());
        const int x0 = std::max(0, cx - 8), x1 = std::min(w.host->captureWidth(), cx + 8);
        const int y0 = std::max(0, cy - 5), y1 = std::min(w.host->captureHeight(), cy + 5);
        ASSERT_LT(x0, x1);
        ASSERT_LT(y0, y1);

        auto grab = [&] {
            w.host->step(0.0f, true); // no time passes: the same scene, drawn again
            return w.host->capture();
        };
        auto differing = [&](const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
            int n = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    std::size_t i = (std::size_t(y) * w.host->captureWidth() + x) * 4;
                    n += std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) +
                             std::abs(a[i + 2] - b[i + 2]) >
                         24;
                }
            return n;
        };
        const auto seeThrough = grab();
        w.save("ghost.png");
        auto renderers = model->getComponentsInChildren<MeshRenderer>(true);
        for (auto* r : renderers)
            r->setEnabled(false);
        const auto hidden = grab();
        for (auto* r : renderers) {
            r->setEnabled(true);
            r->commonMaterial()->color.a = 1.0f;
        }
        const auto solid = grab();
        const int area = (x1 - x0) * (y1 - y0);
        EXPECT_GT(differing(seeThrough, hidden), area / 3) << "the ghost is drawn";
        EXPECT_GT(differing(seeThrough, solid), area / 3) << "and what is behind it shows through";
        EXPECT_EQ(cp.currentPoint, point);
        EXPECT_EQ(w.engine.all<VehicleController>().size(), 1u);
    }
    replaytest::resetStatics();
}

// The gold run's ghost, chosen in the settings, is drawn in its own gold colour and see-through.
TEST(GhostWindow, TheGoldRunsGhostIsDrawnGold) {
    OFFROAD_NEED_DISPLAY();
    const replay::Replay run = replaytest::recordAutopilot(1).replay;
    replaytest::resetStatics();
    {
        WindowWorld w;
        ASSERT_TRUE(w.host->ok());
        replay::registerRecordedGame(w.engine);
        LockingManagementMountain::LevelNumberM = 1;
        w.engine.loadSceneNow(content::GamePlayScene);
        w.frames(3);
        w.framesToTheStart<GameMaster>();
        // Both ghosts drive the same run side by side, on the same spot: only their colours differ.
        GhostCar *ghost = nullptr, *best = nullptr;
        for (GhostCar* g : w.engine.all<GhostCar>())
            (g->run == GhostCar::Run::Gold ? ghost : best) = g;
        ASSERT_NE(ghost, nullptr);
        ASSERT_NE(best, nullptr);
        ghost->drive(run, 0.95);
        best->drive(run, 0.95);
        w.frames(200);
        ASSERT_NE(best->model(), nullptr);
        SceneObject* model = ghost->model();
        ASSERT_NE(model, nullptr);

        Camera* cam = nullptr;
        for (Camera* c : w.engine.all<Camera>())
            if (!c->targetTexture && (!cam || c->depth > cam->depth)) cam = c;
        ASSERT_NE(cam, nullptr);
        glm::vec3 body = model->transform().transformPoint({0, 0.9f, 0});
        glm::vec4 clip = cam->projectionMatrix() * cam->viewMatrix() * glm::vec4(body, 1);
        ASSERT_GT(clip.w, 0.0f);
        int cx = int((clip.x / clip.w * 0.5f + 0.5f) * w.host->captureWidth());
        int cy = int((0.5f - clip.y / clip.w * 0.5f) * w.host->captureHeight());
        const int x0 = std::max(0, cx - 8), x1 = std::min(w.host->captureWidth(), cx + 8);
        const int y0 = std::max(0, cy - 5), y1 = std::min(w.host->captureHeight(), cy + 5);
        ASSERT_LT(x0, x1);
        ASSERT_LT(y0, y1);
        auto grab = [&] {
            w.host->step(0.0f, true);
            return w.host->capture();
        };
        // How much redder than blue the ghost's patch is, on average (gold is red and green, little blue).
        auto warmth = [&](const std::vector<unsigned char>& a) {
            double sum = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    std::size_t i = (std::size_t(y) * w.host->captureWidth() + x) * 4;
                    sum += double(a[i]) - double(a[i + 2]);
                }
            return sum / ((x1 - x0) * (y1 - y0));
        };
        auto show = [](SceneObject* m, bool on) {
            for (auto* r : m->getComponentsInChildren<MeshRenderer>(true))
                r->setEnabled(on);
        };
        for (auto* r : model->getComponentsInChildren<MeshRenderer>(true))
            EXPECT_LT(r->commonMaterial()->color.a, 1.0f);
        show(best->model(), false);
        const auto gold = grab();
        show(model, false);
        const auto hidden = grab();
        show(best->model(), true);
        const auto plain = grab();
        EXPECT_GT(warmth(gold), warmth(plain) + 8.0) << warmth(gold) << " against " << warmth(plain);
        EXPECT_GT(warmth(gold), warmth(hidden)) << "drawn over the ground behind it";
    }
    replaytest::resetStatics();
}
