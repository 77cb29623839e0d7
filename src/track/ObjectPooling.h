#pragma once
#include "platform/core/Component.h"

#include <vector>

namespace eng {
class Collider;
}

// A trigger prop holding a list of objects; the game takes nothing from it.
class ObjectPooling : public eng::Component {
  public:
    std::vector<eng::Ref<eng::SceneObject>> ObjectForPooling;

    void onTriggerEnter(eng::Collider& other) override;
};
