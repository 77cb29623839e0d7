#include "garage/VehicleSwitch.h"
#include "menus/LockingManagementMountain.h"
#include "platform/engine/Engine.h"
#include "platform/ui/Ui.h"
#include "progress/Keys.h"
#include "progress/ScoreManager.h"

#include <gtest/gtest.h>

using namespace eng;

namespace {

// A step of 0.02 s makes 50 frames one second, so the four-second wait of Play is 200 frames.
constexpr float kDt = 0.02f;

// Tests override single fields by name and keep the other defaults: {.startIndex = 2} still gives
// five models and five prices.
struct Options {
    int models = 5;
    int startIndex = 0;
    std::vector<int> prices = {0, 1000, 1500, 2500, 4000};
};

// The garage with its coin counter, display models, bars, labels and buttons.
struct Garage {
    Engine engine;
    Ref<VehicleSwitch> garage;
    Ref<ScoreManager> coins;

    explicit Garage(Options o = {}, const std::function<void(PrefsStore&)>& saved = {}) {
        LockingManagementMountain::LevelNumberM = 1;
        ScoreManager::resetStatics();
        if (saved) saved(engine.prefs());
        engine.addScene("MainMenu", [this, o](Scene& s) {
            auto& counter = s.createObject("ScoreManager");
            coins = counter.addComponent<ScoreManager>();
            coins->scoreText = s.createObject("Coins").addComponent<Text>();
            auto& g = s.createObject("Garage");
            garage = g.addComponent<VehicleSwitch>();
            for (int i = 0; i < o.models; ++i)
                garage->Vehicles.push_back(&s.createObject("Model" + std::to_string(i)));
            garage->currentVehicle = o.startIndex;
            garage->prices = o.prices;
            garage->powerSlider = s.createObject("Power").addComponent<Slider>();
            garage->controlSlider = s.createObject("Control").addComponent<Slider>();
            garage->brakeSlider = s.createObject("Brake").addComponent<Slider>();
            garage->VehicleName = s.createObject("Name").addComponent<Text>();
            garage->priceText = s.createObject("Price").addComponent<Text>();
            for (auto [field, name] : {std::pair{&garage->nextBtn, "Next"},
                                       {&garage->preBtn, "Previous"},
                                       {&garage->playButton, "Play"},
                                       {&garage->lockButton, "Lock"},
                                       {&garage->NotEnough, "NotEnough"},
                                       {&garage->buyNewVehicle, "Buy"},
                                       {&garage->Unloced, "Unlocked"},
                                       {&garage->LoadingSplash, "Loading"}})
                *field = s.createObject(name);
            garage->NotEnough->setActive(false);
            garage->LoadingSplash->setActive(false);
        });
        engine.addScene("GamePlay", [](Scene&) {});
        engine.loadSceneNow("MainMenu");
        engine.frame(kDt);
    }
    bool shown(const char* name) { return engine.findObject(name) != nullptr; }
    void setCoins(int c) {
        coins->score = c;
        engine.frame(kDt);
    }
    std::vector<int> modelsShown() {
        std::vector<int> out;
        for (std::size_t i = 0; i < garage->Vehicles.size(); ++i)
            if (garage->Vehicles[i]->switchedOn()) out.push_back(int(i));
        return out;
    }
};

} // namespace

TEST(Garage, FirstRunWalkThroughTheVehicles) {
    struct Row {
        const char* name;
        float power, control, brake;
        const char* price;
        bool owned;
    };
    const Row rows[] = {
        {"Burrow", 0.5f, 0.32f, 0.221f, "", true},      {"Furrow", 0.9f, 0.42f, 0.81f, "1000", false},
        {"Cairn", 0.6f, 0.62f, 0.51f, "1500", false},   {"Dunehopper", 0.7f, 0.5f, 0.81f, "2500", false},
        {"Highmoor", 0.6f, 0.7f, 0.81f, "4000", false},
    };
    Garage g;
    EXPECT_TRUE(g.engine.prefs().hasKey("currentVehicle0"));
    for (int i = 0; i < 5; ++i) {
        if (i > 0) {
            g.garage->nextVehicle();
            g.engine.frame(kDt);
        }
        const Row& r = rows[i];
        EXPECT_EQ(g.modelsShown(), std::vector<int>{i});
        EXPECT_EQ(g.garage->VehicleName->text, r.name);
        EXPECT_FLOAT_EQ(g.garage->powerSlider->value(), r.power) << r.name;
        EXPECT_FLOAT_EQ(g.garage->controlSlider->value(), r.control) << r.name;
        EXPECT_FLOAT_EQ(g.garage->brakeSlider->value(), r.brake) << r.name;
        EXPECT_EQ(g.garage->priceText->text, r.price) << "a price only for one still to buy: " << r.name;
        EXPECT_EQ(g.shown("Play"), r.owned) << r.name;
        EXPECT_EQ(g.shown("Unlocked"), r.owned) << r.name;
        EXPECT_EQ(g.shown("Buy"), !r.owned) << r.name;
        EXPECT_EQ(g.shown("Lock"), !r.owned) << r.name;
        EXPECT_EQ(g.shown("Previous"), i > 0) << r.name;
        EXPECT_EQ(g.shown("Next"), i < 4) << r.name;
    }
}

// From vehicle 0, nine presses of next move four times and the other five change nothing. No frame
// runs in between, so the handlers themselves must switch the models.
TEST(Garage, NoWrapAroundAtEitherEnd) {
    Garage g;
    g.garage->preVehicle();
    EXPECT_EQ(g.garage->currentVehicle, 0);
    for (int i = 0; i < 9; ++i)
        g.garage->nextVehicle();
    EXPECT_EQ(g.garage->currentVehicle, 4);
    EXPECT_EQ(g.modelsShown(), std::vector<int>{4});
}

TEST(Garage, BuyingWithTheCoinCounter) {
    struct Case {
        int coins;
        bool buys;
        int left;
    };
    for (Case c : {Case{1000, true, 0}, Case{999, false, 999}, Case{1600, true, 600}, Case{0, false, 0}}) {
        Garage g;
        g.setCoins(c.coins);
        g.garage->nextVehicle(); // Furrow, 1000
        g.engine.frame(kDt);
        g.garage->BuyVehicle();
        EXPECT_EQ(g.coins->score, c.left) << c.coins;
        EXPECT_EQ(g.engine.prefs().hasKey("currentVehicle1"), c.buys) << c.coins;
        EXPECT_EQ(g.shown("NotEnough"), !c.buys) << c.coins;
        g.engine.frame(kDt);
        EXPECT_EQ(g.engine.prefs().getInt(keys::HightScore), c.left) << "saved by the counter: " << c.coins;
        EXPECT_EQ(g.shown("Play"), c.buys) << c.coins;
        EXPECT_EQ(g.shown("Buy"), !c.buys) << c.coins;
    }
}

// 1200 coins cannot pay 1500, which raises the notice. Stepping back to the vehicle at 1000 leaves
// it up, and buying that one clears it and leaves 200.
TEST(Garage, TheNoticeStaysUntilAPurchaseSucceeds) {
    Garage g;
    g.setCoins(1200);
    g.garage->nextVehicle();
    g.garage->nextVehicle(); // 1500
    g.garage->BuyVehicle();
    ASSERT_TRUE(g.shown("NotEnough"));
    g.garage->preVehicle(); // 1000
    g.engine.frame(kDt);
    EXPECT_TRUE(g.shown("NotEnough"));
    g.garage->BuyVehicle();
    EXPECT_FALSE(g.shown("NotEnough"));
    EXPECT_EQ(g.coins->score, 200);
}

TEST(Garage, OwnershipIsThePresenceOfTheKey) {
    Garage g({}, [](PrefsStore& p) {
        // The stored value is 0 on purpose: a check that read the number instead of asking whether
        // the key exists would call this vehicle unowned.
        p.setInt("currentVehicle2", 0);
        p.setInt("currentVehicle0", 1);
    });
    g.garage->nextVehicle();
    g.garage->nextVehicle();
    g.engine.frame(kDt);
    EXPECT_TRUE(g.shown("Play"));
    EXPECT_FALSE(g.shown("Buy"));
}

// The bare key holds the index of the chosen vehicle, while the key with a number appended marks
// that vehicle as owned. Vehicle 3 was not bought here, so selecting it stores 3 but grants no
// ownership.
TEST(Garage, TheChosenVehicleAndTheOwnershipFlagsAreSeparateKeys) {
    Garage g;
    for (int i = 0; i < 3; ++i)
        g.garage->nextVehicle();
    g.garage->SelectVehicle();
    EXPECT_EQ(g.engine.prefs().getInt("currentVehicle"), 3);
    EXPECT_EQ(g.engine.prefs().getInt("currentVehicle0"), 1);
    EXPECT_FALSE(g.engine.prefs().hasKey("currentVehicle3"));
}

TEST(Garage, AFirstRunAtAnotherStartIndexOwnsThatVehicle) {
    Garage g({.startIndex = 2});
    EXPECT_TRUE(g.engine.prefs().hasKey("currentVehicle2"));
    EXPECT_FALSE(g.engine.prefs().hasKey("currentVehicle0"));
    EXPECT_EQ(g.modelsShown(), std::vector<int>{2});
    EXPECT_TRUE(g.shown("Play"));
}

TEST(Garage, ModelsPastTheTableKeepTheLastNameAndBars) {
    Garage g({.models = 6, .prices = {0, 1, 2, 3, 4, 5000}});
    for (int i = 0; i < 5; ++i) {
        g.garage->nextVehicle();
        g.engine.frame(kDt);
    }
    EXPECT_EQ(g.garage->currentVehicle, 5);
    EXPECT_EQ(g.garage->VehicleName->text, "Highmoor");
    EXPECT_FLOAT_EQ(g.garage->powerSlider->value(), 0.6f);
    EXPECT_FLOAT_EQ(g.garage->controlSlider->value(), 0.7f);
    EXPECT_FLOAT_EQ(g.garage->brakeSlider->value(), 0.81f);
    EXPECT_EQ(g.garage->priceText->text, "5000");
    EXPECT_FALSE(g.shown("Next"));
}

TEST(Garage, AVehicleWithoutAPriceIsNotForSale) {
    Garage g({.prices = {0, 1000}});
    // Far more coins than any price in the fixture, so the refusal can come only from the missing
    // price entry.
    g.setCoins(100000);
    for (int i = 0; i < 4; ++i)
        g.garage->nextVehicle();
    g.engine.frame(kDt);
    g.garage->BuyVehicle();
    EXPECT_TRUE(g.engine.log().contains("VehicleSwitch: no price for vehicle 4"));
    EXPECT_FALSE(g.engine.prefs().hasKey("currentVehicle4"));
    EXPECT_EQ(g.coins->score, 100000);
}

// The choice, the level number and the loading panel change at the press. 199 frames make 3.98 s
// and the 200th reaches 4 s, when the scene changes. Vehicle 2 was not bought, so Play itself does
// not check ownership.
TEST(Garage, PlayDrivesTheShownVehicleFourSecondsLater) {
    Garage g;
    g.garage->nextVehicle();
    g.garage->nextVehicle();
    g.garage->Play();
    EXPECT_EQ(g.engine.prefs().getInt("currentVehicle"), 2);
    EXPECT_EQ(LockingManagementMountain::LevelNumberM, 29);
    EXPECT_TRUE(g.shown("Loading"));
    g.engine.runFrames(199, kDt);
    EXPECT_EQ(g.engine.activeScene().name(), "MainMenu");
    g.engine.frame(kDt);
    EXPECT_EQ(g.engine.activeScene().name(), "GamePlay");
    EXPECT_EQ(LockingManagementMountain::LevelNumberM, 29);
}

TEST(Garage, BackLoadsTheDrivingSceneInTheBackgroundWithoutTouchingTheLevel) {
    Garage g;
    // Set after the fixture has put it to 1, so a 7 at the end shows that back() left the level
    // alone, unlike Play.
    LockingManagementMountain::LevelNumberM = 7;
    g.garage->back();
    g.engine.frame(kDt);
    EXPECT_EQ(g.engine.activeScene().name(), "MainMenu") << "the garage keeps running meanwhile";
    g.engine.runFrames(5, kDt);
    EXPECT_EQ(g.engine.activeScene().name(), "GamePlay");
    EXPECT_EQ(LockingManagementMountain::LevelNumberM, 7);
}

TEST(Garage, StoreLinksOpenTheirSettings) {
    Garage g;
    // The links are filled in after set-up, so the handlers must read them when pressed.
    g.garage->developerPageLink = "https://store.test/dev";
    g.garage->storePageLink = "https://store.test/app";
    g.garage->MoreGames();
    g.garage->Rateus();
    EXPECT_EQ(g.engine.app().openedUrls(),
              (std::vector<std::string>{"https://store.test/dev", "https://store.test/app"}));
}

TEST(Garage, ItOpensOnTheVehicleChosenBeforeOnceItIsOwned) {
    struct Case {
        const char* what;
        std::function<void(PrefsStore&)> saved;
        int shown;
    };
    auto owning = [](std::vector<int> owned, int chosen) {
        return [owned, chosen](PrefsStore& p) {
            for (int i : owned)
                p.setInt("currentVehicle" + std::to_string(i), 1);
            p.setInt("currentVehicle", chosen);
        };
    };
    const Case cases[] = {
        {"a first run", {}, 0},
        {"vehicle 3 chosen and owned", owning({0, 3}, 3), 3},
        {"the last vehicle chosen and owned", owning({0, 4}, 4), 4},
        {"vehicle 2 chosen but never bought", owning({0}, 2), 0},
        {"a choice past the models", owning({0, 7}, 7), 0},
        {"a negative choice", owning({0}, -1), 0},
    };
    for (const Case& c : cases) {
        Garage g({}, c.saved);
        EXPECT_EQ(g.garage->currentVehicle, c.shown) << c.what;
        EXPECT_EQ(g.modelsShown(), std::vector<int>{c.shown}) << c.what;
        EXPECT_EQ(g.shown("Play"), true) << c.what;
        EXPECT_EQ(g.shown("Previous"), c.shown > 0) << c.what;
    }
}
