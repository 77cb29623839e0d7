/*
 * Turns show results and ad kinds into fixed display strings; each switch covers its whole enum,
 * so the return after it answers only a value outside the named enumerators.
 */
#include "platform/adnet/AdTypes.h"

namespace eng::adnet {

const char* toString(ShowResult result) {
    switch (result) {
    case ShowResult::Failed:
        return "Failed";
    case ShowResult::Skipped:
        return "Skipped";
    case ShowResult::Finished:
        return "Finished";
    }
    return "Failed";
}

const char* toString(AdKind kind) {
    switch (kind) {
    case AdKind::Interstitial:
        return "Interstitial";
    case AdKind::Video:
        return "Video";
    case AdKind::RewardedVideo:
        return "Rewarded video";
    }
    return "Interstitial";
}

} // namespace eng::adnet
