#pragma once
#include "platform/core/Component.h"
#include "platform/ui/Ui.h"

// Shows the splash overlay while its object is in water, with the splash sound when sound is on.
class WaterSplash : public eng::Component {
  public:
    eng::Ref<eng::Image> waterSplashImage;

    void onStart() override;
    void onTriggerEnter(eng::Collider& other) override;
    void onTriggerExit(eng::Collider& other) override;

  private:
    void showSplash(bool inWater);
};
