/*
 * Handles the main menu's buttons and its quit dialog. Escape opens the dialog and mutes, No lifts
 * the mute and yes quits. Muting goes through SoundSettings and is done only while the effects and
 * music switches are both on.
 */
#include "menus/MenuManager.h"
#include "ads/AdManager.h"
#include "audio/SoundSettings.h"
#include "platform/anim/Animation.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "progress/Keys.h"
#include "progress/ScoreManager.h"

void MenuManager::onStart() {
    // Time scale outlasts a scene change, so a scene left while slowed or stopped would otherwise
    // carry over into the menu.
    time().timeScale = 1.0f;
}

// The key's held state is read, so the dialog is reasserted on every frame of the hold.
void MenuManager::onFrame() {
    if (!engine().input().keyHeld(eng::Key::Escape)) return;
    escape->setActive(true);
    setting->setActive(false);
    if (bothSwitchesOn()) muteAll(true);
}

bool MenuManager::bothSwitchesOn() const {
    SoundSettings sound(engine());
    return sound.effectsOn() && sound.musicOn();
}

void MenuManager::muteAll(bool mute) {
    SoundSettings(engine()).muteAll(mute);
}

void MenuManager::yes() {
    engine().app().quit();
}

void MenuManager::No() {
    // The same condition as for muting: with either switch off, the dialog muted nothing and there
    // is nothing to lift.
    if (bothSwitchesOn()) muteAll(false);
}

void MenuManager::MoreGames() {
    engine().app().openUrl(developerPageLink);
}
void MenuManager::Rateus() {
    engine().app().openUrl(storePageLink);
}

void MenuManager::OnGarage() {
    anim->setBool("isGarage", !anim->getBool("isGarage"));
}

void MenuManager::BackBtn() {
    startSequence(BackBtnAds());
}

// Keeps the panel up for two seconds on each side of the ad request. Unlike the garage's ad break
// it loads no scene, so it has to hide the panel itself.
eng::TimedSequence MenuManager::BackBtnAds() {
    loadingPanel->setActive(true);
    co_await eng::wait(2.0f);
    AdManager::showInterstitialOnInstance(engine());
    co_await eng::wait(2.0f);
    loadingPanel->setActive(false);
}

void MenuManager::AdScore() {
    score->AddScore(100);
}
