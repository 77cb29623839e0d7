#include "online/FreeDriveReport.h"

#include "online/OnlineClient.h"
#include "platform/core/Runtime.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/vehicle/VehicleController.h"

#include <algorithm>
#include <cmath>

void FreeDriveReport::onFrame() {
    auto* car = runtime().first<eng::VehicleController>();
    if (!car) return;
    glm::vec3 p = car->transform().position();
    // A jump (the car put back at the start) is no distance driven.
    if (havePosition_ && glm::distance(p, last_) < 50.0f) metres_ += glm::distance(p, last_);
    last_ = p;
    havePosition_ = true;
    seconds_ += time().deltaTime;
    if (seconds_ >= kReportSeconds) send();
}

void FreeDriveReport::onDisable() {
    send();
}

void FreeDriveReport::send() {
    if (auto* client = OnlineClient::find(runtime())) {
        // Rounded to whole units and capped: 412.6 metres go out as 413.
        client->report("free_drive_seconds", std::min<std::int64_t>(3600, std::llround(seconds_)));
        client->report("free_drive_metres", std::min<std::int64_t>(200000, std::llround(metres_)));
    }
    // Cleared after each send, so a report covers only what came after the one before.
    seconds_ = metres_ = 0.0;
}
