#pragma once
#include "platform/core/Component.h"
#include "platform/input/ControlBindings.h"
#include "platform/ui/Ui.h"

#include <string>
#include <vector>

// The settings' controls screen: a box for each of an action's two keys and two gamepad controls.
// Pressing a box waits for the new key or button and binds it at once, kept in the store; a key that
// two actions would answer to at the same moment is shown red and named on the status line. Also the
// steering's sensitivity, the sticks' dead zone and "Reset to defaults".
class ControlsSettingsMenu : public eng::Component {
  public:
    struct Box {
        eng::Device device;
        eng::Action action;
        int slot;
        eng::Ref<eng::Text> label;
    };
    std::vector<Box> boxes;
    eng::Ref<eng::Text> sensitivityLabel, deadZoneLabel, status;

    // Waits for the control to put in boxes[i].
    void Rebind(int i);
    void NextSensitivity();
    void NextDeadZone();
    void ResetToDefaults();
    // The box being bound, or -1.
    int waitingFor() const { return waiting_; }

    void onFrame() override;
    void onDisable() override;

    static std::string sensitivityText(const eng::ControlBindings& b);
    static std::string deadZoneText(const eng::ControlBindings& b);
    // The first conflict, as the status line says it, or "".
    static std::string conflictText(const eng::ControlBindings& b);

  private:
    void change(const eng::ControlBindings& b);
    void show();
    int waiting_ = -1;
};
