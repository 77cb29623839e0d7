#pragma once
#include "platform/core/Component.h"
#include "platform/ui/Ui.h"

// The speed in km/h and the gear of the vehicle being driven, on two texts of the HUD.
class Speedometer : public eng::Component {
  public:
    eng::Ref<eng::Text> speedText;
    eng::Ref<eng::Text> gearText;

    void onFrame() override;
};
