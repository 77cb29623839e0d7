#pragma once
#include "track/ScrollingMarker.h"

// Scrolls a checkpoint band's texture along its horizontal axis, slower than the route arrows.
class ChangeOffsetsCheckPoints : public ScrollingMarker {
  public:
    ChangeOffsetsCheckPoints() : ScrollingMarker(0.3f) {}

    using ScrollingMarker::scrollSpeed;
};
