#pragma once
#include "menus/StoreLinks.h"
#include "platform/core/Component.h"
#include "platform/ui/Ui.h"

#include <functional>
#include <string>

// The level-play controller of a driving scene, on the object named "GameManager". It runs one attempt
// at the level in LevelNumberM: switches its four panels by `PanelName` (which the countdown, water,
// finish and goal check set), runs the clock, applies the sound switches, freezes and releases time and
// the vehicle, shows ads at pause, at the end and before leaving, and unlocks the next level.
class GameMaster : public eng::Component {
  public:
    // What the second step of AdShow2 shows.
    enum class AdAction { Video, Quiet };

    eng::Ref<eng::SceneObject> GamePlayPanel;
    eng::Ref<eng::SceneObject> PausePanel;
    eng::Ref<eng::SceneObject> GameOverPanel;
    eng::Ref<eng::SceneObject> LevelCompletPanel;
    eng::Ref<eng::SceneObject> LoadingSplash;
    std::string PanelName;
    eng::Ref<eng::Text> TimerTex;
    float TimeLeft = 1000.0f;
    eng::Ref<eng::Text> damageText;
    eng::Ref<eng::Text> scoreText;
    float damage = 100.0f;
    float PlayerHealth = 0.0f;
    float health = 0.0f;
    bool togle = false;
    int level = 0;
    eng::Ref<eng::SceneObject> EnvGameplay;

    // What ended a lost attempt, told by the countdown and the water as they store "GameOverPanel";
    // the game-over panel says it in `gameOverText` (may be missing) as it comes up.
    enum class EndReason { Unknown, OutOfTime, Water };
    EndReason endReason = EndReason::Unknown;
    eng::Ref<eng::Text> gameOverText;
    static const char* endReasonText(EndReason reason);

    // After Continue on a won level the player drives on: at normal time, heard, and the won
    // attempt's clock no longer runs.
    bool keptDriving() const { return keptDriving_; }

    // The attempt's own clock: the game time the level has been driven, from its start to its end
    // panel, summed as a double. It stands still from the moment the pause is pressed until play
    // resumes, and before the start lights say go (a scene without them starts it on the first
    // frame). The countdown ticks and the time driven both read it.
    double timeDriven() const { return timeDriven_; }
    bool clockRunning() const;
    bool clockStarted() const { return clockStartedAt_ >= 0.0; }
    double clockStartedAt() const { return clockStartedAt_; } // the game clock then; -1 before
    // Called by the start lights while the scene wakes: the clock then waits for startClock().
    void awaitStart() { awaitStart_ = true; }
    void startClock();

    // Scene settings.
    std::string networkBGameId = "offroad-game-b";
    std::string storePageUrl = storelinks::AppPage;

    // Told of a pause, resume or settings press before it acts, so the attempt's recording keeps it.
    enum class Press { Pause, Resume, Settings, SettingsBack };
    std::function<void(Press)> pressed;

    // Buttons.
    void PausedHere();
    void SettingClicked();
    void SettingBackClicked();
    void Resume();
    void Restart();
    void MenuBack();
    void Next();
    void RateUS();
    void Continue();

    eng::TimedSequence AdShow(std::string scene);
    eng::TimedSequence AdShow2(AdAction action);

    void onCreate() override;
    void onStart() override;
    void onFrame() override;
    void onDestroy() override;

  private:
    eng::TimedSequence WaitFroWhile();
    eng::TimedSequence WaitFroWhileOver();

    void startAdNetworks();
    void showOnly(eng::Ref<eng::SceneObject>& panel);
    void muteAll(bool mute);
    void enableListeners();
    void setVehicleFrozen(bool frozen);
    void loadByNameOrIndex(const std::string& scene);
    void reportMissingOnce(const char* field, bool& reported);
    void holdUnderAds();

    std::string shownPanel_; // the state whose panel was last put up
    bool keptDriving_ = false;
    bool awaitStart_ = false;
    bool leaving_ = false; // the ad break on the way out has begun
    double timeDriven_ = 0.0;
    double clockStartedAt_ = -1.0;
    long clockStartFrame_ = -1; // that frame's step was not driven
    double timeLeft_ = 1000.0;  // TimeLeft, summed without a float's drift
    bool seen_ = true;          // some frame is drawn
    bool reportedPanels_ = false;
    bool reportedTimer_ = false;
    bool reportedDamage_ = false;
    bool reportedScore_ = false;
};
