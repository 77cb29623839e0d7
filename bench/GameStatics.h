#pragma once
#include "ads/AdManager.h"
#include "ads/AdsManager1.h"
#include "menus/LockingManagementMountain.h"
#include "progress/ScoreManager.h"

// The game's process-wide values back as a fresh start has them, between the benchmarks' games.
inline void resetGameStatics() {
    LockingManagementMountain::LevelNumberM = 1;
    ScoreManager::resetStatics();
    AdManager::resetStatics();
    AdsManager1::resetStatics();
}
