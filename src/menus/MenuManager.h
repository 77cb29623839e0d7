#pragma once
#include "menus/StoreLinks.h"
#include "platform/core/Component.h"

#include <string>

namespace eng {
class Animator;
}
class ScoreManager;

// The main menu: the quit dialog on the back key (which also mutes the scene), the store links, the
// switch between the menu and the garage view, the back button's ad break and the coin button.
class MenuManager : public eng::Component {
  public:
    eng::Ref<eng::SceneObject> escape;       // the quit dialog
    eng::Ref<eng::SceneObject> loadingPanel; // shown during the back button's ad break
    eng::Ref<eng::SceneObject> setting;      // the settings panel
    eng::Ref<ScoreManager> score;
    eng::Ref<eng::Animator> anim; // holds "isGarage"

    // Settings.
    std::string developerPageLink = storelinks::DeveloperPage;
    std::string storePageLink = storelinks::AppPage;

    void yes();
    void No();
    void MoreGames();
    void Rateus();
    void OnGarage();
    void BackBtn();
    void AdScore();

    void onStart() override;
    void onFrame() override;

  private:
    eng::TimedSequence BackBtnAds();
    bool bothSwitchesOn() const;
    void muteAll(bool mute);
};
