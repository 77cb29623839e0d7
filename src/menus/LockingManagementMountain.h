#pragma once
#include "platform/core/Component.h"

#include <cstdint>
#include <string>
#include <vector>

// The level-selection screen: which levels are open, starting a level through the ad break, the
// free-coins video and the first-visit panel. Holds the process-wide selected level number.
class LockingManagementMountain : public eng::Component {
  public:
    eng::Ref<eng::SceneObject> LevelSelectionChakpoint;
    eng::Ref<eng::SceneObject> LevelSelectionChallenge;
    eng::Ref<eng::SceneObject> PP; // first-visit panel
    // Element k stands for level k + 2: its number button, and its lock overlay.
    std::vector<eng::Ref<eng::SceneObject>> LevelsNo;
    std::vector<eng::Ref<eng::SceneObject>> LevelLocked;
    // The level the current driving scene plays; 1 when the process starts, never saved.
    static inline std::int32_t LevelNumberM = 1;
    eng::Ref<eng::SceneObject> LoadingSplash;
    bool flag = false;

    // Levels 1 to 14 play on "GamePlay", 15 to 28 on "Challenge".
    void LoadLevel1() { startLevel(1); }
    void LoadLevel2() { startLevel(2); }
    void LoadLevel3() { startLevel(3); }
    void LoadLevel4() { startLevel(4); }
    void LoadLevel5() { startLevel(5); }
    void LoadLevel6() { startLevel(6); }
    void LoadLevel7() { startLevel(7); }
    void LoadLevel8() { startLevel(8); }
    void LoadLevel9() { startLevel(9); }
    void LoadLevel10() { startLevel(10); }
    void LoadLevel11() { startLevel(11); }
    void LoadLevel12() { startLevel(12); }
    void LoadLevel13() { startLevel(13); }
    void LoadLevel14() { startLevel(14); }
    void LoadLevel15() { startLevel(15); }
    void LoadLevel16() { startLevel(16); }
    void LoadLevel17() { startLevel(17); }
    void LoadLevel18() { startLevel(18); }
    void LoadLevel19() { startLevel(19); }
    void LoadLevel20() { startLevel(20); }
    void LoadLevel21() { startLevel(21); }
    void LoadLevel22() { startLevel(22); }
    void LoadLevel23() { startLevel(23); }
    void LoadLevel24() { startLevel(24); }
    void LoadLevel25() { startLevel(25); }
    void LoadLevel26() { startLevel(26); }
    void LoadLevel27() { startLevel(27); }
    void LoadLevel28() { startLevel(28); }

    void PPP();
    void freecash();

    void onCreate() override;
    void onStart() override;

  private:
    void startLevel(int level);
    eng::TimedSequence AdShow(std::string scene);
    eng::TimedSequence AdShowCash();
};
