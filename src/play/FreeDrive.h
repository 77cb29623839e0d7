#pragma once
#include "platform/core/Component.h"
#include "platform/core/Resources.h"

#include <vector>

// The free drive on "Hill": puts the car chosen in the showroom ("CarIndex") at the start and gives
// it to the chase camera.
class FreeDrive : public eng::Component {
  public:
    std::vector<eng::TemplateRef> cars; // in the showroom's order
    eng::Ref<eng::SceneObject> start;

    void onStart() override;
};
