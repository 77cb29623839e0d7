/*
 * Suspends for the delay first and tests the controller only after it, then hands over the reason
 * and the panel name in one go.
 */
#include "play/EndOfAttempt.h"
#include "platform/core/Log.h"
#include "play/GameMaster.h"

eng::TimedSequence showPanelAfter(eng::Component& owner, eng::Ref<GameMaster> master, float seconds,
                                  const char* panel, std::string missing, GameMaster::EndReason reason) {
    co_await eng::wait(seconds);
    if (master) {
        // Unknown is the default argument, so a caller without a reason leaves the stored one
        // alone.
        if (reason != GameMaster::EndReason::Unknown) master->endReason = reason;
        master->PanelName = panel;
    } else
        owner.log().warn(missing);
}
