#include "platform/window/desktop/GraphicsQuality.h"
#include "platform/core/Log.h"
#include "platform/render/Renderer.h"

#include <gtest/gtest.h>

using namespace eng;
using namespace eng::desktop;

TEST(GraphicsQuality, EachLevelSetsScaleMirrorsAndLights) {
    struct Case {
        int stored;
        float scale;
        bool mirrors;
        int lights;
        bool logged;
    };
    const Case cases[] = {
        {0, 1.0f, true, 4, false}, {1, 0.75f, true, 4, false}, {2, 0.5f, false, 0, false},
        {3, 1.0f, true, 4, true},  {-1, 1.0f, true, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Log log;
        RenderSettings s;
        s.resolutionScale = 0.3f;
        s.mirrors = !c.mirrors;
        applyGraphicsQuality(s, c.stored, log);
        EXPECT_EQ(s.resolutionScale, c.scale);
        EXPECT_EQ(s.mirrors, c.mirrors);
        EXPECT_EQ(s.perPixelLights, c.lights);
        EXPECT_EQ(log.containsSubstring("is not a known setting"), c.logged);
    }
}
