#pragma once
#include "platform/core/Component.h"
#include "platform/store/DisplayChoice.h"
#include "platform/ui/Ui.h"

// The settings' display screen: window or fullscreen, the window's size (or the desktop's), vsync,
// the frame cap and the render scale. Each press moves its row on to the next choice, keeps it in the
// store and puts it on the window at once; headless there is no window, and it is only kept.
class DisplaySettingsMenu : public eng::Component {
  public:
    eng::Ref<eng::Text> modeLabel, sizeLabel, vsyncLabel, capLabel, scaleLabel;

    void NextMode();
    void NextSize();
    void NextVsync();
    void NextFrameCap();
    void NextRenderScale();
    void onStart() override;

  private:
    template <class Change> void change(Change c);
    void show(const eng::DisplayChoice& c);
};
