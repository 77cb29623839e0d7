#include "content/Surfaces.h"
#include "platform/core/Runtime.h"
#include "platform/physics/HeightfieldCollider.h"

#include <algorithm>

namespace content {

eng::GroundMaterial groundOf(Surface s) {
    eng::GroundMaterial g; // the road's: the tyre's own grip, a little rolling loss
    g.rollingResistance = 0.010f;
    switch (s) {
    case Surface::Road:
        break;
    case Surface::Grass:
        g.grip = 0.56f;
        g.rollingResistance = 0.050f;
        g.speedLoss = 0.003f;
        g.sinkDrag = 0.00026f;
        break;
    case Surface::Mud:
        g.grip = 0.38f;
        g.rollingResistance = 0.050f;
        g.sinkDrag = 0.0006f;
        break;
    case Surface::Rock:
        g.grip = 0.85f;
        g.rollingResistance = 0.022f;
        g.speedLoss = 0.011f;
        break;
    case Surface::Snow:
        g.grip = 0.30f;
        g.rollingResistance = 0.030f;
        g.speedLoss = 0.003f;
        g.sinkDrag = 0.00008f;
        break;
    }
    return g;
}

const char* surfaceName(Surface s) {
    switch (s) {
    case Surface::Road:
        return "road";
    case Surface::Grass:
        return "grass";
    case Surface::Mud:
        return "mud";
    case Surface::Rock:
        return "rock";
    case Surface::Snow:
        return "snow";
    }
    return "?";
}

std::function<Surface(glm::vec3)> surfaceReader(eng::Runtime& runtime) {
    eng::HeightfieldCollider* ground = nullptr;
    for (eng::HeightfieldCollider* h : runtime.all<eng::HeightfieldCollider>())
        if (h->valid() && !h->materialIndex.empty()) ground = h;
    if (!ground) return {};
    eng::Ref<eng::HeightfieldCollider> g = ground;
    return [g](glm::vec3 p) {
        if (!g) return Surface::Road;
        const glm::vec3 o = g->transform().position();
        const float cx = (p.x - o.x) / g->size.x * float(g->columns - 1),
                    cz = (p.z - o.z) / g->size.y * float(g->rows - 1);
        const int i = std::clamp(int(cx + 0.5f), 0, g->columns - 1),
                  j = std::clamp(int(cz + 0.5f), 0, g->rows - 1);
        return Surface(g->materialIndex[std::size_t(j) * g->columns + i]);
    };
}

} // namespace content
