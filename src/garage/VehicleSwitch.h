#pragma once
#include "menus/StoreLinks.h"
#include "platform/core/Component.h"

#include <optional>
#include <string>
#include <vector>

namespace eng {
class Slider;
class Text;
} // namespace eng

// The garage: one vehicle model at a time with its name, ratings, price and ownership; buying with
// the coin counter's balance, choosing a vehicle and driving it in the garage drive.
class VehicleSwitch : public eng::Component {
  public:
    std::vector<eng::Ref<eng::SceneObject>> Vehicles; // the display models; index i is vehicle i
    int currentVehicle = 0; // shown now; its scene value is the start index, unless an owned one is chosen
    eng::Ref<eng::Slider> powerSlider;
    eng::Ref<eng::Slider> controlSlider;
    eng::Ref<eng::Slider> brakeSlider;
    eng::Ref<eng::Text> VehicleName;
    eng::Ref<eng::SceneObject> nextBtn;
    eng::Ref<eng::SceneObject> preBtn;
    eng::Ref<eng::SceneObject> playButton; // for an owned vehicle
    eng::Ref<eng::SceneObject> lockButton; // for a vehicle not owned
    std::vector<int> prices;               // parallel to Vehicles
    eng::Ref<eng::Text> priceText;
    eng::Ref<eng::SceneObject> NotEnough;
    eng::Ref<eng::SceneObject> buyNewVehicle; // for a vehicle not owned
    eng::Ref<eng::SceneObject> Unloced;       // for an owned vehicle
    // Select shows only for an owned vehicle, and the marker while the vehicle shown is the one chosen
    // (either may be missing).
    eng::Ref<eng::SceneObject> selectButton;
    eng::Ref<eng::SceneObject> selectedMarker;
    eng::Ref<eng::SceneObject> LoadingSplash;

    // Settings.
    std::string developerPageLink = storelinks::DeveloperPage;
    std::string storePageLink = storelinks::AppPage;

    void nextVehicle();
    void preVehicle();
    void BuyVehicle();
    void SelectVehicle();
    void Play();
    void back();
    void MoreGames();
    void Rateus();

    // Not bound to buttons. Each vehicle's handler shows its row of the catalogue, as the garage
    // does for whichever vehicle it shows.
    void SwitchVehicle(int index);
    void OnLincolin();
    void OnNavigator();
    void OnRover();
    void OnHummer();
    void OnPrado();

    void onStart() override;
    void onFrame() override;

  private:
    eng::TimedSequence AdShow();
    void showRatings(int row);
    std::optional<int> price(int index);

    int totalVehicle = 0;
    int warnedIndex_ = -1;
};
