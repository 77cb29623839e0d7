#include "content/Surfaces.h"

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

} // namespace content
