#pragma once
#include "platform/core/Component.h"

#include <glm/glm.hpp>
#include <vector>

// Marks its object for a scene editor: a red sphere of radius 1 at its position. The game draws nothing.
class DrawGizmos : public eng::Component {
  public:
    struct Sphere {
        glm::vec3 centre;
        float radius;
        glm::vec4 color;
    };
    // Called by an editor view only, never by the game.
    void markersForEditor(std::vector<Sphere>& out) const;
};
