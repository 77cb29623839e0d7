#pragma once
#include "platform/core/Component.h"
#include "platform/ui/Ui.h"

// The graphics quality on a settings button: its face says the current one ("Graphics: High") and a
// press moves to the next, the same choice F10 makes.
class GraphicsQualitySwitch : public eng::Component {
  public:
    eng::Ref<eng::Text> label; // the button's face (may be missing)

    void NextQuality();

    void onFrame() override;
};
