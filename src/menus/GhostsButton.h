#pragma once
#include "platform/core/Component.h"
#include "platform/ui/Ui.h"

// The settings' ghost switch: each press moves on from the best run's ghost, to the best run's and the
// gold run's together, to no ghost, and round again; the choice is kept in the store ("GhostsOn",
// "GoldGhost") and the level's ghosts read it when it starts.
class GhostsButton : public eng::Component {
  public:
    enum class Choice { Best, BestAndGold, Off };
    eng::Ref<eng::Text> label; // on the button

    Choice choice() const;
    void Switch();
    void onStart() override;

  private:
    void show();
};
