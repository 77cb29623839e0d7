#include "track/DrawGizmos.h"

void DrawGizmos::markersForEditor(std::vector<Sphere>& out) const {
    out.push_back({transform().position(), 1.0f, {1.0f, 0.0f, 0.0f, 1.0f}});
}
