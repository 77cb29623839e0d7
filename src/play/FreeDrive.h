#pragma once
#include "platform/core/Component.h"
#include "platform/core/Resources.h"

namespace eng {
class AudioSource;
}

#include <vector>

// The free drive on "Hill": puts the car chosen in the showroom ("CarIndex") at the start and gives
// it to the chase camera, with the game's music under the player's music switch and volume.
class FreeDrive : public eng::Component {
  public:
    std::vector<eng::TemplateRef> cars; // in the showroom's order
    eng::Ref<eng::SceneObject> start;
    eng::Ref<eng::AudioSource> music; // may be missing: a silent drive

    void onStart() override;
};
