#pragma once
#include "platform/core/Component.h"
#include "platform/input/ControlBindings.h"
#include "platform/ui/Ui.h"

#include <array>
#include <string>

// The drive's key hints on the HUD, one line each, from the player's bindings as they stand: the
// first key and the first gamepad control of each.
class ControlHints : public eng::Component {
  public:
    static constexpr int kLines = 4; // back on the route, camera, look back, pause
    std::array<eng::Ref<eng::Text>, kLines> texts;

    void onFrame() override;
    static std::array<std::string, kLines> lines(const eng::ControlBindings& b);
};
