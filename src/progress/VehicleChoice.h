#pragma once
#include "platform/core/Log.h"
#include "platform/store/PrefsStore.h"
#include "progress/Keys.h"

#include <string>

// A choice stored before Select was kept to owned vehicles may name one never bought: whatever path
// starts a level (the garage, the level selection), the free vehicle drives instead.
namespace vehiclechoice {

// The vehicle "currentVehicle" names once it is one the player owns; writes the free one (0) when not.
inline int keepOwned(eng::PrefsStore& prefs, eng::Log& log, const std::string& who) {
    const int chosen = prefs.getInt(keys::CurrentVehicle);
    if (chosen != 0 && !prefs.hasKey(keys::family(keys::CurrentVehicle, chosen))) {
        log.warn(who + ": vehicle " + std::to_string(chosen) + " was never bought; driving the free one");
        prefs.setInt(keys::CurrentVehicle, 0);
        return 0;
    }
    return chosen;
}

} // namespace vehiclechoice
