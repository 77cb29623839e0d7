#include "garage/ShowroomHandler.h"
#include "data/Names.h"
#include "garage/PriceLookup.h"
#include "garage/Showroom.h"
#include "platform/engine/Engine.h"
#include "platform/render/Camera.h"
#include "platform/ui/Ui.h"
#include "progress/Keys.h"

ShowroomHandler* ShowroomHandler::Instance(eng::Engine& engine) {
    if (!_instance) _instance = engine.first<ShowroomHandler>();
    return _instance.get();
}

void ShowroomHandler::onCreate() {
    // The first car is the player's from the first run.
    const std::string first = keys::family(keys::OwnedCarIndex, 0);
    if (!prefs().hasKey(first)) prefs().setInt(first, 1);
}

void ShowroomHandler::onEnable() {
    if (auto* flares = showroomCamera->object().getComponent<eng::GlareLayer>())
        flares->setEnabled(prefs().getInt(keys::LensFlares) != 0);
    else
        log().warn("ShowroomHandler: the showroom camera has no lens-flare layer");
}

std::optional<int> ShowroomHandler::price(int index) {
    return lookUpPrice(vehiclePrices, index, warnedIndex_, log(), "ShowroomHandler: no price for car ");
}

// Gives false when there is no Showroom to follow; both callers then stop before they touch a
// button, a price or the store.
bool ShowroomHandler::followShowroom() {
    Showroom* showroom = Showroom::Instance(engine());
    if (!showroom) return false;
    carIndex = showroom->carIndex;
    return true;
}

void ShowroomHandler::onFrame() {
    playerCoins = prefs().getInt(keys::PlayerCoins);
    if (!followShowroom()) return;
    const bool owned = prefs().hasKey(keys::family(keys::OwnedCarIndex, carIndex));
    buyThisVehicle->setActive(!owned);
    selectButton->setActive(owned);
    // The label keeps its last text for an owned car and for one without a price.
    if (!owned)
        if (auto p = price(carIndex)) priceLabel->text = std::to_string(*p);
}

void ShowroomHandler::BuyVehicle() {
    if (!followShowroom()) return;
    const auto p = price(carIndex);
    if (!p) return; // an unpriced car is not for sale
    // Read afresh: two purchases within one frame must both be paid for.
    playerCoins = prefs().getInt(keys::PlayerCoins);
    // Having exactly the price is enough. With 300 coins and a price of 500 the notice asks for
    // 200 more, and nothing is stored.
    if (playerCoins < *p) {
        notEnoughCoins->setActive(true);
        if (auto* label = notEnoughCoins->getComponentInChildren<eng::Text>(true))
            label->text = "You have to earn " + std::to_string(*p - playerCoins) +
                          " tokens too. Or you can buy tokens from here!";
        else
            log().warn("ShowroomHandler: the not-enough-coins notice has no text label");
        return;
    }
    notEnoughCoins->setActive(false);
    prefs().setInt(keys::family(keys::OwnedCarIndex, carIndex), 1);
    prefs().setInt(keys::PlayerCoins, playerCoins - *p);
    // The car and the coins are saved together, so a crash can lose neither alone.
    prefs().save();
}

void ShowroomHandler::Menu() {
    engine().loadScene(data::scene::Menu);
}
