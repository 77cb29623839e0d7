#pragma once
#include "content/Track.h"
#include "platform/physics/Collider.h"

#include <functional>
#include <glm/glm.hpp>

namespace eng {
class Runtime;
}

// What each surface does to the tyres on it, in one table.
namespace content {

// Road is the grippiest and rolls freest; grass is looser and drags; mud slides and ploughs; rock
// (gravel) holds at a crawl and gives way at speed; snow has the least grip of all.
eng::GroundMaterial groundOf(Surface s);
const char* surfaceName(Surface s);

// The surface at a point of the loaded driving scene, read from its terrain's surface map (kept as
// the collider's materials, one per Surface); empty where the scene has no such terrain.
std::function<Surface(glm::vec3)> surfaceReader(eng::Runtime& runtime);

} // namespace content
