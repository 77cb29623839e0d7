#pragma once
#include <glm/glm.hpp>

namespace eng {

class Camera;
class Runtime;

// The parts of a frame, each of which can be left out (the frame-rate bench measures what each costs
// by drawing without it).
enum RenderPass : unsigned {
    PassShadow = 1u << 0,
    PassMirror = 1u << 1,
    PassTerrain = 1u << 2,
    PassRoad = 1u << 3,
    PassVegetation = 1u << 4,
    PassVehicles = 1u << 5,
    PassWater = 1u << 6,
    PassSky = 1u << 7,
    PassUi = 1u << 8,
    PassOther = 1u << 9,
    PassEffects = 1u << 10, // dust, spray and tyre marks
    PassAll = ~0u,
};

// The light and air of a scene: the sun, the sky it lights and the haze towards the horizon.
// The game sets it from the level it loads; the defaults are a clear midday.
struct SkyLook {
    glm::vec3 zenith{0.27f, 0.49f, 0.84f};
    glm::vec3 horizon{0.70f, 0.81f, 0.93f};
    glm::vec3 ground{0.42f, 0.40f, 0.36f};
    float cloudCover = 0.35f; // 0 clear .. 1 overcast
    float fogDensity = 1.0f;  // 1: haze starts at a third of the far plane
    bool lightsOn = false;    // dusk and night: head and tail lights glow
};

// Global render state that components may read and set.
struct RenderSettings {
    int perPixelLights = 4;          // per-pixel lights; mirrors drop it to 0 for their render
    bool mirroredWinding = false;    // set while a mirrored view renders
    Camera* currentCamera = nullptr; // the camera rendering now, if any
    float resolutionScale = 1.0f;
    float playerScale = 1.0f; // the player's render scale, times the graphics quality's
    bool mirrors = true;
    glm::vec3 sunDirection{-0.35f, -0.8f, -0.45f}; // the way the sunlight travels
    glm::vec3 sunColor{1.0f, 0.96f, 0.88f};
    glm::vec3 ambientColor{0.38f, 0.42f, 0.5f};
    SkyLook sky;

    // Chosen by the graphics quality.
    int shadowMapSize = 2048;         // texels per side of the sun's shadow map; 0: no shadows
    int mirrorTextureSize = 0;        // texels per side of a reflection; 0: each mirror's own
    float mirrorDistance = 0.0f;      // metres to the farthest mirror that renders; 0: any distance
    float vegetationDistance = 260;   // metres to the farthest plant drawn
    float vegetationDensity = 1.0f;   // share of the small plants (tufts, bushes) drawn
    float vegetationScale = 1.0f;     // the scene's own factor on that share
    float plantShadowDistance = 1e6f; // metres from the eye within which plants cast shadows
    int shaderDetail = 2;             // 0: flat colours, 1: one detail layer, 2: all layers
    int msaaSamples = 4;              // anti-aliasing samples of the scene target (0 or 1: none)
    bool smoothEdges = false;         // without those samples: soften stepped edges on the way to the screen
    unsigned passes = PassAll;        // the bench leaves passes out to see what each costs
    // False where no frame is ever drawn (a headless run, a replay being checked, a ghost's own game):
    // work only a viewer would see is skipped.
    bool seen = true;
};

// Draws one camera's view now (into its target texture, or the screen).
class Renderer {
  public:
    virtual ~Renderer() = default;
    virtual void renderCamera(Camera& camera) = 0;
};

// What draws a frame on the screen: every camera (calling onBeforeRender); headless there is none.
class Presenter {
  public:
    virtual ~Presenter() = default;
    virtual void present(Runtime& runtime) = 0;
};

} // namespace eng
