#pragma once
#include "platform/core/Component.h"

#include <glm/glm.hpp>

// Counts the free drive's time and distance and reports them to the games service (which caps what
// one report may claim): every few minutes of driving, and when the drive is left.
class FreeDriveReport : public eng::Component {
  public:
    static constexpr double kReportSeconds = 300.0;

    void onFrame() override;
    void onDisable() override;

  private:
    void send();
    double seconds_ = 0.0, metres_ = 0.0;
    glm::vec3 last_{0.0f};
    bool havePosition_ = false;
};
