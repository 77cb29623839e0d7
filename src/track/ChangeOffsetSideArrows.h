#pragma once
#include "track/ScrollingMarker.h"

// Scrolls a route arrow's texture along its horizontal axis so the arrows seem to flow.
class ChangeOffsetSideArrows : public ScrollingMarker {
  public:
    ChangeOffsetSideArrows() : ScrollingMarker(2.0f) {}
};
