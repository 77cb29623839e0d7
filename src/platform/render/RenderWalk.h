#pragma once
#include "platform/core/Ref.h"
#include "platform/render/MeshRenderer.h"

#include <glm/glm.hpp>
#include <set>
#include <vector>

namespace eng {

class Camera;
class Runtime;

// The part of drawing a frame that every renderer shares, so the null and GL backends pick the same
// cameras and objects and call the same hooks in the same order.
namespace renderwalk {

// Enabled cameras on active objects, lowest depth first (creation order among equals).
std::vector<Camera*> camerasByDepth(Runtime& runtime);

// True when the camera's culling mask has the object's layer.
bool layerVisible(const Camera& camera, int layer);

// Sphere around a renderer's mesh in world space.
struct Sphere {
    glm::vec3 centre{0.0f};
    float radius = 0.0f;
};
Sphere worldBounds(MeshRenderer& renderer);

// Does the sphere touch the view volume of `viewProjection` (any clip-space convention with -w..w)?
bool inFrustum(const glm::mat4& viewProjection, const Sphere& s);

// The renderers a camera is about to draw: active and enabled, with a mesh and a material, on a
// layer of its culling mask, inside its view volume.
std::vector<Ref<MeshRenderer>> visibleRenderers(Runtime& runtime, Camera& camera);

// The order a camera draws them in: solid surfaces first, then the see-through ones (water,
// markers, colours with alpha) from far to near. `firstBlended` is where the see-through ones start.
struct DrawOrder {
    std::vector<Ref<MeshRenderer>> renderers;
    std::size_t firstBlended = 0;
};
bool seeThrough(const Material& m);
DrawOrder drawOrder(const std::vector<Ref<MeshRenderer>>& visible, glm::vec3 cameraPosition);

// Calls onBeforeRender(camera) on the components of the renderer's object, right before the renderer
// draws, once per object in one camera render (`done` remembers them). A hook may render another
// camera (a mirror does), and one that hands a shared material its texture hands it over just
// before this very surface draws, so surfaces sharing a material each show their own.
void callBeforeRender(Runtime& runtime, Camera& camera, MeshRenderer& renderer, std::set<int>& done);

// Sets RenderSettings::currentCamera for the life of the scope and puts the previous one back, so a
// render nested inside another leaves the outer camera current again.
class CurrentCamera {
  public:
    CurrentCamera(Runtime& runtime, Camera& camera);
    ~CurrentCamera();
    CurrentCamera(const CurrentCamera&) = delete;
    CurrentCamera& operator=(const CurrentCamera&) = delete;

  private:
    Runtime& runtime_;
    Camera* previous_;
};

} // namespace renderwalk
} // namespace eng
