#pragma once
#include "platform/core/Component.h"
#include "progress/CurrentLevel.h"

#include <cstdint>
#include <string>
#include <vector>

// The level buttons' named operations, once: the operations below and the scene's table of them are
// made from this list. The buttons themselves follow the level table.
// clang-format off
#define OFFROAD_LEVEL_BUTTONS(X)                                                                   \
    X(1)  X(2)  X(3)  X(4)  X(5)  X(6)  X(7)  X(8)  X(9)  X(10) X(11) X(12) X(13) X(14)           \
    X(15) X(16) X(17) X(18) X(19) X(20) X(21) X(22) X(23) X(24) X(25) X(26) X(27) X(28)
// clang-format on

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
    // The level the current driving scene plays (progress/CurrentLevel.h): this screen's name for it.
    static inline std::int32_t& LevelNumberM = currentlevel::number;
    eng::Ref<eng::SceneObject> LoadingSplash;
    bool flag = false;

    // The level buttons' operations, LoadLevel1 to LoadLevel28: each starts its level in the scene
    // the level table gives it.
#define OFFROAD_LOAD_LEVEL(n)                                                                                \
    void LoadLevel##n() {                                                                                    \
        startLevel(n);                                                                                       \
    }
    OFFROAD_LEVEL_BUTTONS(OFFROAD_LOAD_LEVEL)
#undef OFFROAD_LOAD_LEVEL

    void PPP();
    void freecash();
    // Starts any level of the table: what the named operations do, and the buttons of levels past them.
    void startLevel(int level);

    void onCreate() override;
    void onStart() override;

  private:
    eng::TimedSequence AdShow(std::string scene);
    eng::TimedSequence AdShowCash();
};
