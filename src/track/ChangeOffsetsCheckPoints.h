#pragma once
#include "platform/core/Component.h"
#include "platform/render/MeshRenderer.h"

// Scrolls a checkpoint band's texture along its horizontal axis, slower than the route arrows.
class ChangeOffsetsCheckPoints : public eng::Component {
  public:
    float scrollSpeed = 0.3f; // texture repeats per second

    void onStart() override;
    void onFrame() override;

  private:
    eng::Ref<eng::MeshRenderer> rend;
};
