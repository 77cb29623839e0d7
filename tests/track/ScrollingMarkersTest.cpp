#include "platform/engine/Engine.h"
#include "platform/render/MeshRenderer.h"
#include "track/ChangeOffsetSideArrows.h"
#include "track/ChangeOffsetsCheckPoints.h"

#include <gtest/gtest.h>

using namespace eng;

namespace {

// An arrow and a checkpoint band sharing one material with a third, plain renderer.
struct Markers {
    Engine engine;
    MaterialPtr shared = std::make_shared<Material>();
    MeshRenderer* arrow = nullptr;
    MeshRenderer* band = nullptr;
    MeshRenderer* plain = nullptr;

    Markers() {
        shared->shader = "marker";
        arrow = &add("Arrow");
        arrow->object().addComponent<ChangeOffsetSideArrows>();
        band = &add("Band");
        band->object().addComponent<ChangeOffsetsCheckPoints>();
        plain = &add("Plain");
    }
    MeshRenderer& add(const std::string& name) {
        auto& r = engine.activeScene().createObject(name).addComponent<MeshRenderer>();
        r.mesh = Mesh::quad({4, 1});
        r.setCommonMaterial(shared);
        return r;
    }
    float offset(MeshRenderer& r) { return r.commonMaterial()->baseTextureOffset.x; }
};

} // namespace

TEST(ScrollingMarkers, ScrollAtTheirRateWhateverTheFrameRate) {
    for (float fps : {20.0f, 60.0f, 144.0f}) {
        SCOPED_TRACE(fps);
        Markers m;
        m.engine.runGameSeconds(1.0, 1.0f / fps);
        double t = m.engine.time().time;
        EXPECT_NEAR(m.offset(*m.arrow), -2.0 * t, 1e-4);
        EXPECT_NEAR(m.offset(*m.band), -0.3 * t, 1e-4);
        EXPECT_NEAR(t, 1.0, 1.0 / fps + 1e-6);
        m.engine.runGameSeconds(9.0, 1.0f / fps);
        EXPECT_NEAR(m.offset(*m.arrow), -2.0 * m.engine.time().time, 1e-3);
        EXPECT_NEAR(m.offset(*m.band), -0.3 * m.engine.time().time, 1e-3);
        // Each marker scrolls its own copy; the shared material and its other users stay put.
        EXPECT_NE(m.arrow->commonMaterial(), m.shared);
        EXPECT_NE(m.band->commonMaterial(), m.shared);
        EXPECT_EQ(m.shared->baseTextureOffset, glm::vec2(0.0f));
        EXPECT_EQ(m.offset(*m.plain), 0.0f);
        EXPECT_EQ(m.arrow->commonMaterial()->baseTextureOffset.y, 0.0f);
    }
}

TEST(ScrollingMarkers, HoldStillAtTimeScaleZeroAndFollowTheScaledClock) {
    Markers m;
    // Gives both markers an offset other than zero, so that standing still differs from being
    // reset.
    m.engine.runFrames(30);
    float arrow = m.offset(*m.arrow), band = m.offset(*m.band);
    m.engine.time().timeScale = 0.0f;
    m.engine.runFrames(120);
    EXPECT_EQ(m.offset(*m.arrow), arrow);
    EXPECT_EQ(m.offset(*m.band), band);

    // Slowed down, they scroll by game time, not real time.
    m.engine.time().timeScale = 0.5f;
    // At half speed these 60 frames make half a game second, so the arrow moves by -1 and the band
    // by -0.15.
    m.engine.runFrames(60);
    EXPECT_NEAR(m.offset(*m.arrow) - arrow, -2.0f * 0.5f, 1e-3f);
    EXPECT_NEAR(m.offset(*m.band) - band, -0.3f * 0.5f, 1e-3f);
}

TEST(ScrollingMarkers, ACheckpointSpeedSetByTheSceneIsUsed) {
    Markers m;
    // Set before the first frame runs; two seconds at 1.25 bring the band to about -2.5.
    m.band->object().getComponent<ChangeOffsetsCheckPoints>()->scrollSpeed = 1.25f;
    m.engine.runGameSeconds(2.0);
    EXPECT_NEAR(m.offset(*m.band), -1.25 * m.engine.time().time, 1e-4);
}

// A marker with nothing to scroll reports it once over ten frames and raises no exception.
TEST(ScrollingMarkers, AMarkerWithoutARendererLogsOnceAndGoesOn) {
    Engine engine;
    engine.activeScene().createObject("Bare Arrow").addComponent<ChangeOffsetSideArrows>();
    engine.runFrames(10);
    EXPECT_EQ(engine.log().count("ChangeOffsetSideArrows on 'Bare Arrow' has no renderer to scroll"), 1u);
    EXPECT_FALSE(engine.log().containsSubstring("Exception"));
}
