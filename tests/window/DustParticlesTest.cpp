#include "platform/render/desktop/DustParticles.h"
#include "platform/engine/Engine.h"
#include "platform/render/ParticleSystem.h"

#include <gtest/gtest.h>

using namespace eng;
using eng::desktop::DustParticles;

TEST(DustParticles, EmitWhilePlayingFadeOutWhenStoppedAndFreezeWithTheGame) {
    Engine engine;
    auto& o = engine.activeScene().createObject("Dust");
    auto& ps = o.addComponent<ParticleSystem>();
    ps.emissionRate = 50;
    ps.lifetime = 1.0f;
    DustParticles dust;

    dust.update(engine, 0.5f);
    EXPECT_EQ(dust.particleCount(), 0u) << "nothing before play";
    ps.play();
    for (int i = 0; i < 30; ++i)
        dust.update(engine, 1.0f / 60);
    EXPECT_NEAR(double(dust.particleCount()), 25.0, 2.0) << "half a second at 50 a second";

    // Game time stands still: the dust hangs where it is.
    auto frozen = dust.emitters().begin()->second.particles;
    for (int i = 0; i < 30; ++i)
        dust.update(engine, 0.0f);
    const auto& now = dust.emitters().begin()->second.particles;
    ASSERT_EQ(now.size(), frozen.size());
    EXPECT_EQ(now.front().position, frozen.front().position);

    ps.stop();
    dust.update(engine, 0.2f);
    EXPECT_GT(dust.particleCount(), 0u) << "stopping lets what is in the air finish";
    for (int i = 0; i < 90; ++i)
        dust.update(engine, 1.0f / 60);
    EXPECT_EQ(dust.particleCount(), 0u);

    // A destroyed system leaves nothing behind once its dust has settled.
    ps.play();
    dust.update(engine, 0.1f);
    o.destroyNow();
    for (int i = 0; i < 120; ++i)
        dust.update(engine, 1.0f / 60);
    EXPECT_TRUE(dust.emitters().empty());
}
