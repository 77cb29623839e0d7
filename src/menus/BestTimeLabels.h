#pragma once
#include "platform/core/Component.h"
#include "platform/ui/Ui.h"

#include <vector>

// The level selection's best times: under each open level's button, the player's best time of it and
// the medal that time earned; nothing for a locked level or one not yet won.
class BestTimeLabels : public eng::Component {
  public:
    std::vector<eng::Ref<eng::Text>> labels; // element k for level k + 1

    void onStart() override;
};
