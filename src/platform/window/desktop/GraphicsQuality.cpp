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
        s.pixelLightCount = 4;
        s.shadowMapSize = 2048;
        s.mirrorTextureSize = 256;
        s.vegetationDistance = 300.0f;
        s.vegetationDensity = 1.0f;
        s.shaderDetail = 2;
        s.msaaSamples = 4;
        break;
    case GraphicsQuality::Medium:
        s.resolutionScale = 0.75f;
        s.mirrors = true;
        s.pixelLightCount = 4;
        s.shadowMapSize = 1024;
        s.mirrorTextureSize = 256;
        s.vegetationDistance = 200.0f;
        s.vegetationDensity = 0.6f;
        s.shaderDetail = 1;
        s.msaaSamples = 0;
        break;
    case GraphicsQuality::Low:
        s.resolutionScale = 0.5f;
        s.mirrors = false;
        s.pixelLightCount = 0;
        s.shadowMapSize = 512;
        s.mirrorTextureSize = 128;
        s.vegetationDistance = 130.0f;
        s.vegetationDensity = 0.3f;
        s.shaderDetail = 0;
        s.msaaSamples = 0;
        break;
    }
}

const char* graphicsQualityName(int q) {
    return GraphicsQualityChoice::name(q);
}

} // namespace eng::desktop
