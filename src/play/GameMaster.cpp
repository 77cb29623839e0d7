#include "play/GameMaster.h"
#include "ads/AdManager.h"
#include "ads/AdsManager1.h"
#include "audio/SoundSettings.h"
#include "data/LevelTable.h"
#include "data/Names.h"
#include "platform/adnet/AdNetworks.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/NumberText.h"
#include "platform/engine/Engine.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/VehicleController.h"
#include "play/TimeCounter.h"
#include "progress/CurrentLevel.h"
#include "progress/Keys.h"
#include "progress/ScoreManager.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr const char* kGamePlayPanel = data::panel::GamePlay;
constexpr const char* kPausePanel = data::panel::Pause;
constexpr const char* kGameOverPanel = data::panel::GameOver;
constexpr const char* kLevelCompletPanel = data::panel::LevelComplete;

// At least two digits, the minus sign (if any) in front of them: 5 -> "05", -5 -> "-05", 123 -> "123".
std::string twoDigits(double value) {
    // Clamped so that a runaway clock cannot overflow the conversion.
    if (!std::isfinite(value)) value = 0.0;
    long long v = (long long)std::clamp(value, -1e15, 1e15);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%02lld", v < 0 ? "-" : "", v < 0 ? -v : v);
    return buf;
}

// Whole minutes (floored) and the floored remainder, which keeps the clock's sign once it runs past zero.
std::string clockText(float timeLeft) {
    double t = timeLeft;
    double minutes = std::floor(t / 60.0);
    double seconds = std::floor(std::fmod(t, 60.0));
    return twoDigits(minutes) + ":" + twoDigits(seconds);
}

// A scene argument that is nothing but a decimal build index ("2").
bool parseBuildIndex(const std::string& text, int& index) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), index);
    return ec == std::errc() && end == text.data() + text.size() && index >= 0;
}

} // namespace

// ---- creation and start ------------------------------------------------------------------------

void GameMaster::onCreate() {
    const std::string& sceneName = engine().activeScene().name();
    log().write(sceneName);
    if (data::kindOfScene(sceneName.c_str())) {
        if (EnvGameplay)
            EnvGameplay->setActive(true);
        else
            log().warn("GameMaster: EnvGameplay is not set");
    }

    SoundSettings sound(engine());
    if (auto* music = object().getComponent<eng::AudioSource>()) {
        if (sound.musicOn())
            music->play();
        else
            music->stop();
    } else {
        log().warn("GameMaster on '" + name() + "' has no audio source for the music");
    }

    // Our own music answers to the music switch only.
    sound.enableEffects(sound.effectsOn(), "GameManager");
    sound.applyVolume();

    holdUnderAds();
    damage = 100.0f;
    TimeLeft = 1000.0f;
    timeLeft_ = TimeLeft;
    time().timeScale = 1.0f;
}

void GameMaster::onDestroy() {
    engine().adsHoldTheGame = false;
}

// An ad over the level while it is played holds it, as the window's focus loss does, so it costs no
// time. Over a pause, an end panel or the way out the clock stands anyway, and the cover's timing
// runs on beside the ad.
void GameMaster::holdUnderAds() {
    engine().adsHoldTheGame =
        (PanelName.empty() || PanelName == kGamePlayPanel) && !keptDriving_ && !leaving_;
}

void GameMaster::onStart() {
    startAdNetworks();
    level = currentlevel::get();
    PanelName = kGamePlayPanel;
    if (LoadingSplash)
        LoadingSplash->setActive(false);
    else
        log().warn("GameMaster: LoadingSplash is not set");
    togle = true;
    if (!awaitStart_) startClock();
    const eng::RenderSettings* drawn = services().find<eng::RenderSettings>();
    seen_ = !drawn || drawn->seen;
}

void GameMaster::startClock() {
    if (clockStarted()) return;
    clockStartedAt_ = time().time;
    clockStartFrame_ = time().frameCount;
    log().write("GameMaster: the clock starts");
}

bool GameMaster::clockRunning() const {
    return clockStarted() && PanelName == kGamePlayPanel && !keptDriving_;
}

void GameMaster::startAdNetworks() {
    engine().ads().b().initialize(networkBGameId);
    engine().ads().c().start("", 0);
    engine().ads().c().fetch();
}

// ---- every frame -------------------------------------------------------------------------------

const char* GameMaster::endReasonText(EndReason reason) {
    switch (reason) {
    case EndReason::OutOfTime:
        return "Time ran out.";
    case EndReason::Water:
        return "You drove into the water.";
    case EndReason::Unknown:
        break;
    }
    return "";
}

void GameMaster::onFrame() {
    // The game-over panel says why, as it comes up (also after a won level, which it replaces).
    if (PanelName != shownPanel_) {
        shownPanel_ = PanelName;
        if (PanelName == kGameOverPanel && gameOverText) gameOverText->text = endReasonText(endReason);
    }
    if (clockRunning() && time().frameCount != clockStartFrame_) timeDriven_ += time().deltaTime;
    if (PanelName == kGamePlayPanel) {
        showOnly(GamePlayPanel);
        // Set from outside (a scene, a test) since the last frame: go on from there.
        if (float(timeLeft_) != TimeLeft) timeLeft_ = TimeLeft;
        if (clockStarted() || !awaitStart_) timeLeft_ -= time().deltaTime;
        TimeLeft = float(timeLeft_);
        // The clock's figures are written only for someone to read them.
        if (!TimerTex)
            reportMissingOnce("TimerTex", reportedTimer_);
        else if (seen_)
            TimerTex->text = clockText(TimeLeft);
        if (!damageText)
            reportMissingOnce("damageText", reportedDamage_);
        else if (seen_)
            damageText->text = eng::numberText(damage);
    } else if (PanelName == kPausePanel) {
        showOnly(PausePanel);
        ScoreManager* counter = ScoreManager::Instance(engine());
        if (counter && scoreText)
            scoreText->text = std::to_string(counter->score);
        else
            reportMissingOnce(counter ? "scoreText" : "the scene's ScoreManager", reportedScore_);
    } else if (PanelName == kGameOverPanel) {
        showOnly(GameOverPanel);
        if (togle) {
            muteAll(true);
            time().timeScale = 1.0f;
            startSequence(AdShow2(AdAction::Quiet));
            togle = false;
        }
    } else if (PanelName == kLevelCompletPanel) {
        showOnly(LevelCompletPanel);
        if (togle) {
            muteAll(true);
            time().timeScale = 1.0f;
            startSequence(AdShow2(AdAction::Video));
            togle = false;
        }
        // Only the selection's levels open a successor; the one after its last is the garage drive.
        if (level >= 0 && level < data::lastLevel())
            prefs().setInt(keys::family(keys::LevelUnlocked, level + 1), 1);
    }
    holdUnderAds();
}

void GameMaster::showOnly(eng::Ref<eng::SceneObject>& panel) {
    eng::Ref<eng::SceneObject>* panels[] = {&GamePlayPanel, &PausePanel, &GameOverPanel, &LevelCompletPanel};
    for (auto* p : panels) {
        if (*p)
            (*p)->setActive(p == &panel);
        else
            reportMissingOnce("one of the four panels", reportedPanels_);
    }
}

void GameMaster::reportMissingOnce(const char* field, bool& reported) {
    if (reported) return;
    reported = true;
    log().warn(std::string("GameMaster on '") + name() + "': " + field + " is not set");
}

// ---- sequences ---------------------------------------------------------------------------------

// Real seconds: the attempt's clock stands still meanwhile, whatever the time scale says.
eng::TimedSequence GameMaster::AdShow2(AdAction action) {
    time().timeScale = 1.0f;
    if (LoadingSplash) LoadingSplash->setActive(true);
    co_await eng::waitUnscaled(0.8f);
    if (action == AdAction::Video)
        if (auto* m = AdsManager1::Instance(engine())) m->ShowNetworkBADS();
    co_await eng::waitUnscaled(2.0f);
    if (LoadingSplash) LoadingSplash->setActive(false);
    // The panels stay over a game that barely moves rather than a stopped one. A player who resumed
    // before the break was over, or drives on after a win, is driving again, at normal speed.
    if (PanelName != kGamePlayPanel && !keptDriving_) time().timeScale = 0.01f;
}

eng::TimedSequence GameMaster::AdShow(std::string scene) {
    leaving_ = true;
    holdUnderAds();
    time().timeScale = 1.0f;
    if (LoadingSplash) LoadingSplash->setActive(true);
    co_await eng::wait(2.0f);
    AdManager::showInterstitialOnInstance(engine());
    co_await eng::wait(2.0f);
    loadByNameOrIndex(scene);
}

// `Next` passes its build index as text while it reloads in the background; should that reload still
// be pending here, a scene named "2" does not exist, so the index is meant.
void GameMaster::loadByNameOrIndex(const std::string& scene) {
    int index = -1;
    if (engine().sceneIndex(scene) < 0 && parseBuildIndex(scene, index) && index < engine().sceneCount()) {
        log().write("GameMaster: loading build index " + scene + " (no scene has that name)");
        engine().loadScene(index);
        return;
    }
    engine().loadScene(scene);
}

eng::TimedSequence GameMaster::WaitFroWhile() {
    co_await eng::wait(2.0f);
    PanelName = kLevelCompletPanel;
}

eng::TimedSequence GameMaster::WaitFroWhileOver() {
    co_await eng::wait(2.0f);
    PanelName = kGameOverPanel;
}

// ---- buttons -----------------------------------------------------------------------------------

void GameMaster::muteAll(bool mute) {
    SoundSettings(engine()).muteAll(mute);
}

void GameMaster::enableListeners() {
    for (eng::AudioListener* listener : engine().all<eng::AudioListener>())
        listener->setEnabled(true);
}

void GameMaster::setVehicleFrozen(bool frozen) {
    auto* vehicle = engine().first<eng::VehicleController>();
    auto* body = vehicle ? vehicle->object().getComponent<eng::Rigidbody>() : nullptr;
    if (!body) {
        log().warn(std::string("GameMaster: no vehicle with a rigid body to ") +
                   (frozen ? "freeze" : "release"));
        return;
    }
    body->setKinematic(frozen);
}

void GameMaster::PausedHere() {
    if (pressed) pressed(Press::Pause);
    muteAll(true);
    startSequence(AdShow2(AdAction::Video));
    time().timeScale = 1.0f;
    PanelName = kPausePanel;
    setVehicleFrozen(true);
    holdUnderAds();
}

void GameMaster::SettingClicked() {
    if (pressed) pressed(Press::Settings);
    time().timeScale = 0.0f;
    muteAll(true);
}

void GameMaster::SettingBackClicked() {
    if (pressed) pressed(Press::SettingsBack);
    time().timeScale = 1.0f;
    muteAll(false);
}

void GameMaster::Resume() {
    if (pressed) pressed(Press::Resume);
    muteAll(false);
    if (PausePanel && PausePanel->switchedOn()) PanelName = kGamePlayPanel;
    setVehicleFrozen(false);
    time().timeScale = 1.0f;
    togle = true;
    holdUnderAds();
}

void GameMaster::Restart() {
    enableListeners();
    time().timeScale = 1.0f;
    engine().loadSceneWhileRunning(engine().activeScene().buildIndex());
}

void GameMaster::MenuBack() {
    enableListeners();
    startSequence(AdShow(data::scene::MainMenu));
}

void GameMaster::Next() {
    currentlevel::set(currentlevel::get() + 1);
    const int index = engine().activeScene().buildIndex();
    engine().loadSceneWhileRunning(index);
    startSequence(AdShow(std::to_string(index)));
}

void GameMaster::RateUS() {
    engine().app().openUrl(storePageUrl);
}

void GameMaster::Continue() {
    time().timeScale = 1.0f;
    if (PanelName != kLevelCompletPanel) return;
    // Driving on after a win: heard again, and the won level is not lost to its clock.
    keptDriving_ = true;
    muteAll(false);
    if (auto* timer = object().getComponent<TimeCounter>()) timer->check = false;
}
