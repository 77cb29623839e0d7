#include "menus/LockingManagementMountain.h"
#include "ads/AdManager.h"
#include "data/LevelTable.h"
#include "platform/engine/Engine.h"
#include "progress/Keys.h"
#include "progress/ScoreManager.h"
#include "progress/VehicleChoice.h"

void LockingManagementMountain::onCreate() {
    flag = true;
}

void LockingManagementMountain::onStart() {
    if (!prefs().hasKey(keys::FirstVisitSeen)) PP->setActive(true);
    if (LoadingSplash) LoadingSplash->setActive(false);

    // Each level follows its own key only: a later level can be open while an earlier one is not.
    for (std::size_t k = 0; k < LevelsNo.size(); ++k) {
        const int level = int(k) + 2;
        const bool open = prefs().getInt(keys::family(keys::LevelUnlocked, level)) == 1;
        if (LevelsNo[k])
            LevelsNo[k]->setActive(open);
        else
            log().warn("LockingManagementMountain: level " + std::to_string(level) + " has no level button");
        // A lock list shorter than the button list is a layout fault; the button still shows right.
        if (k < LevelLocked.size() && LevelLocked[k])
            LevelLocked[k]->setActive(!open);
        else
            log().warn("LockingManagementMountain: level " + std::to_string(level) + " has no lock overlay");
        log().debug(std::to_string(LevelsNo.size()));
    }
}

void LockingManagementMountain::startLevel(int level) {
    vehiclechoice::keepOwned(prefs(), log(), "LockingManagementMountain");
    LevelNumberM = level;
    startSequence(AdShow(data::sceneName(data::kindOf(level))));
}

eng::TimedSequence LockingManagementMountain::AdShow(std::string scene) {
    LoadingSplash->setActive(true);
    co_await eng::wait(2.0f);
    AdManager::showInterstitialOnInstance(engine());
    co_await eng::wait(2.0f);
    engine().loadScene(scene);
}

void LockingManagementMountain::PPP() {
    PP->setActive(false);
    prefs().setString(keys::FirstVisitSeen, "Yes");
}

void LockingManagementMountain::freecash() {
    if (engine().ads().b().isReady()) startSequence(AdShowCash());
}

eng::TimedSequence LockingManagementMountain::AdShowCash() {
    LoadingSplash->setActive(true);
    co_await eng::wait(0.8f);
    engine().ads().b().show();
    // Paid on the request, not on the result: a skipped video still pays.
    if (ScoreManager* coins = ScoreManager::Instance(engine()))
        coins->AddScore(100);
    else
        log().warn("LockingManagementMountain: no coin counter in the scene; the free coins are lost");
    co_await eng::wait(2.0f);
    LoadingSplash->setActive(false);
}
