#pragma once
#include "platform/core/Component.h"
#include "platform/render/MeshRenderer.h"

// Scrolls its object's marker texture along the horizontal axis so the marker seems to flow.
class ScrollingMarker : public eng::Component {
  public:
    void onStart() override;
    void onFrame() override;

  protected:
    explicit ScrollingMarker(float speed) : scrollSpeed(speed) {}

    float scrollSpeed; // texture repeats per second

  private:
    eng::Ref<eng::MeshRenderer> rend;
    bool scrolls_ = false;
};
