#pragma once
#include "content/Track.h"
#include "platform/physics/Collider.h"

// What each surface does to the tyres on it, in one table.
namespace content {

// Road is the grippiest and rolls freest; grass is looser and drags; mud slides and ploughs; rock
// (gravel) holds at a crawl and gives way at speed; snow has the least grip of all.
eng::GroundMaterial groundOf(Surface s);
const char* surfaceName(Surface s);

} // namespace content
