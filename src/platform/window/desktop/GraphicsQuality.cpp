#include "platform/window/desktop/GraphicsQuality.h"
#include "platform/core/Log.h"
#include "platform/render/Renderer.h"

namespace eng::desktop {

void applyGraphicsQuality(RenderSettings& s, int stored, Log& log) {
    if (stored < 0 || stored >= kGraphicsQualityLevels) {
        log.warn("GraphicsQuality " + std::to_string(stored) + " is not a known setting; using High");
        stored = int(GraphicsQuality::High);
    }
    switch (GraphicsQuality(stored)) {
    case GraphicsQuality::High:
        s.resolutionScale = 1.0f;
        s.mirrors = true;
        s.perPixelLights = 4;
        // A software rasteriser pays for multisampling about as much as for the whole frame again;
        // the edge pass costs a fraction of that.
        s.shadowMapSize = 1024;
        s.mirrorTextureSize = 256;
        s.mirrorDistance = 150.0f;
        s.vegetationDistance = 300.0f;
        s.vegetationDensity = 1.0f;
        s.plantShadowDistance = 60.0f; // nearly all the shadow map holds
        s.shaderDetail = 2;
        s.msaaSamples = 0;
        s.smoothEdges = true;
        break;
    case GraphicsQuality::Medium:
        s.resolutionScale = 0.75f;
        s.mirrors = true;
        s.perPixelLights = 4;
        s.shadowMapSize = 512;
        s.mirrorTextureSize = 128;
        s.mirrorDistance = 100.0f;
        s.vegetationDistance = 140.0f;
        s.vegetationDensity = 0.5f;
        s.plantShadowDistance = 25.0f;
        s.shaderDetail = 1;
        s.msaaSamples = 0;
        s.smoothEdges = false;
        break;
    case GraphicsQuality::Low:
        s.resolutionScale = 0.5f;
        s.mirrors = false;
        s.perPixelLights = 0;
        s.shadowMapSize = 0; // the largest share of a Low frame
        s.mirrorTextureSize = 128;
        s.mirrorDistance = 100.0f;
        s.vegetationDistance = 90.0f;
        s.vegetationDensity = 0.25f;
        s.plantShadowDistance = 0.0f;
        s.shaderDetail = 0;
        s.msaaSamples = 0;
        s.smoothEdges = false;
        break;
    }
}

// Passes the number on as it is, without the fallback to High used above.
const char* graphicsQualityName(int q) {
    return GraphicsQualityChoice::name(q);
}

} // namespace eng::desktop
