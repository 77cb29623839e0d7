#pragma once
#include "platform/core/Component.h"

// Orbits the garage camera around the vehicles: a slow drift on its own, a one-finger horizontal
// drag steers the orbit and zooms in a little, letting go eases the zoom back out.
class RotateCamers : public eng::Component {
  public:
    float cameraRotateSpeed = 5.0f;
    eng::Ref<eng::SceneObject> VehicleModels; // the pivot

    // Degrees per frame the view turns now.
    float orbitSpeed() const { return x; }

    void onFrame() override;

  private:
    float x = 0.0f;
    bool warnedNoCamera_ = false;
};
