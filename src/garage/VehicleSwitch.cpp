#include "garage/VehicleSwitch.h"
#include "ads/AdManager.h"
#include "data/LevelTable.h"
#include "data/Names.h"
#include "data/VehicleCatalogue.h"
#include "garage/PriceLookup.h"
#include "platform/engine/Engine.h"
#include "platform/ui/Ui.h"
#include "progress/CurrentLevel.h"
#include "progress/Keys.h"
#include "progress/ScoreManager.h"
#include "progress/VehicleChoice.h"

void VehicleSwitch::onStart() {
    totalVehicle = int(Vehicles.size());
    // The garage (and the menu behind it) opens on the vehicle the player chose, once it is one owned.
    if (prefs().hasKey(keys::CurrentVehicle)) {
        const int chosen = prefs().getInt(keys::CurrentVehicle);
        if (chosen >= 0 && chosen < totalVehicle &&
            prefs().hasKey(keys::family(keys::CurrentVehicle, chosen)))
            currentVehicle = chosen;
    }
    SwitchVehicle(currentVehicle);
    // First run: the vehicle the garage opens on is the player's. Checked on vehicle 0 whatever the start
    // index.
    if (!prefs().hasKey(keys::family(keys::CurrentVehicle, 0)))
        prefs().setInt(keys::family(keys::CurrentVehicle, currentVehicle), 1);
}

void VehicleSwitch::onFrame() {
    const bool owned = prefs().hasKey(keys::family(keys::CurrentVehicle, currentVehicle));
    // A vehicle the player owns costs nothing more: no price beside it.
    if (owned)
        priceText->text = "";
    else if (auto p = price(currentVehicle))
        priceText->text = std::to_string(*p);
    buyNewVehicle->setActive(!owned);
    playButton->setActive(owned);
    lockButton->setActive(!owned);
    Unloced->setActive(owned);
    if (selectButton) selectButton->setActive(owned);
    if (selectedMarker)
        selectedMarker->setActive(owned && prefs().getInt(keys::CurrentVehicle) == currentVehicle);
    nextBtn->setActive(currentVehicle < totalVehicle - 1);
    preBtn->setActive(currentVehicle > 0);
    // Every vehicle of the catalogue shows its own; a model past it keeps the name and bars last shown.
    if (currentVehicle >= 0 && currentVehicle < data::vehicleCount()) showRatings(currentVehicle);
}

void VehicleSwitch::SwitchVehicle(int index) {
    // Visits the whole list rather than just the old and the new model, so whatever the scene left
    // active is put right. An index outside the list switches all the set models off.
    for (int i = 0; i < totalVehicle; ++i) {
        if (Vehicles[i])
            Vehicles[i]->setActive(i == index);
        else
            log().warn("VehicleSwitch: vehicle model " + std::to_string(i) + " is not set");
    }
}

void VehicleSwitch::nextVehicle() {
    // At the last vehicle a press changes nothing, so currentVehicle stays a valid index.
    if (currentVehicle >= totalVehicle - 1) return;
    SwitchVehicle(++currentVehicle);
}

void VehicleSwitch::preVehicle() {
    if (currentVehicle <= 0) return;
    SwitchVehicle(--currentVehicle);
}

void VehicleSwitch::showRatings(int row) {
    const data::Vehicle& v = data::vehicle(row);
    VehicleName->text = v.garageName;
    powerSlider->setValue(v.ratings.power);
    controlSlider->setValue(v.ratings.control);
    brakeSlider->setValue(v.ratings.brake);
}

void VehicleSwitch::OnLincolin() {
    showRatings(0);
}
void VehicleSwitch::OnNavigator() {
    showRatings(1);
}
void VehicleSwitch::OnRover() {
    showRatings(2);
}
void VehicleSwitch::OnHummer() {
    showRatings(3);
}
void VehicleSwitch::OnPrado() {
    showRatings(4);
}

std::optional<int> VehicleSwitch::price(int index) {
    return lookUpPrice(prices, index, warnedIndex_, log(), "VehicleSwitch: no price for vehicle ");
}

void VehicleSwitch::BuyVehicle() {
    ScoreManager* coins = ScoreManager::Instance(engine());
    if (!coins) {
        log().warn("VehicleSwitch: no coin counter in the scene; nothing can be bought");
        return;
    }
    const auto p = price(currentVehicle);
    if (!p) return;
    // The balance is the counter's live field, not the stored one, which may be a frame behind.
    if (coins->score < *p) {
        NotEnough->setActive(true);
        return;
    }
    NotEnough->setActive(false);
    prefs().setInt(keys::family(keys::CurrentVehicle, currentVehicle), 1);
    // Spent from the field: the counter shows, stores and saves it (with the flag) on its next frame.
    coins->score = coins->score - *p;
}

void VehicleSwitch::SelectVehicle() {
    prefs().setInt(keys::CurrentVehicle, currentVehicle);
}

void VehicleSwitch::Play() {
    prefs().setInt(keys::CurrentVehicle, currentVehicle);
    startSequence(AdShow());
    currentlevel::set(data::garageDrive());
}

// Shows the splash for two seconds before the ad is requested and two after, then loads the drive
// without looking at how the ad went.
eng::TimedSequence VehicleSwitch::AdShow() {
    LoadingSplash->setActive(true);
    co_await eng::wait(2.0f);
    AdManager::showInterstitialOnInstance(engine());
    co_await eng::wait(2.0f);
    engine().loadScene(data::scene::GamePlay);
}

void VehicleSwitch::back() {
    vehiclechoice::keepOwned(prefs(), log(), "VehicleSwitch");
    engine().loadSceneWhileRunning(data::scene::GamePlay);
}

void VehicleSwitch::MoreGames() {
    engine().app().openUrl(developerPageLink);
}
void VehicleSwitch::Rateus() {
    engine().app().openUrl(storePageLink);
}
