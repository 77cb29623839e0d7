#pragma once
#include "platform/core/Component.h"
#include "platform/render/MeshRenderer.h"

// Scrolls a route arrow's texture along its horizontal axis so the arrows seem to flow.
class ChangeOffsetSideArrows : public eng::Component {
  public:
    void onStart() override;
    void onFrame() override;

  private:
    eng::Ref<eng::MeshRenderer> rend;
    float scrollSpeed = 2.0f; // texture repeats per second
};
