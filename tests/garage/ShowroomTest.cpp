#include "garage/Showroom.h"
#include "garage/SelectCar.h"
#include "garage/ShowroomHandler.h"
#include "garage/VehicleList.h"
#include "platform/engine/Engine.h"
#include "platform/render/Camera.h"
#include "platform/ui/Ui.h"
#include "progress/Keys.h"

#include <gtest/gtest.h>

using namespace eng;

namespace {

constexpr float kDt = 0.02f;

struct Options {
    // Names listed here get no template, so the car list has to cope with a failed lookup.
    std::vector<std::string> missingCars;
};

// The showroom scene: the car list, the showroom on a spawn point and the purchase handler with
// its buttons, notice and camera. The five car templates are tagged "Player", as the real ones are.
struct ShowroomScene {
    Engine engine;
    Ref<Showroom> showroom;
    Ref<ShowroomHandler> handler;
    Ref<Text> coins, price, notice;
    Ref<GlareLayer> flares;

    explicit ShowroomScene(Options o = {}) {
        for (std::string_view name : VehicleList::names) {
            if (std::find(o.missingCars.begin(), o.missingCars.end(), name) != o.missingCars.end()) continue;
            engine.resources().add("PlayerVehicles/" + std::string(name), [name](Scene& s) -> SceneObject& {
                auto& car = s.createObject(std::string(name));
                car.tag = "Player";
                return car;
            });
        }
        engine.addScene("Showroom", [this](Scene& s) {
            s.createObject("VehicleList").addComponent<VehicleList>();
            auto& spawn = s.createObject("SpawnPoint");
            spawn.transform().setPosition({1, 0, 2});
            auto& cam = s.createObject("ShowroomCamera");
            auto& camera = cam.addComponent<Camera>();
            flares = cam.addComponent<GlareLayer>();

            auto& sr = s.createObject("Showroom");
            showroom = sr.addComponent<Showroom>();
            showroom->spawnTransform = spawn;
            showroom->CoinsText = coins = s.createObject("CoinsText").addComponent<Text>();

            auto& h = s.createObject("ShowroomHandler");
            handler = h.addComponent<ShowroomHandler>();
            handler->selectButton = s.createObject("SelectButton");
            handler->buyThisVehicle = s.createObject("BuyButton");
            auto& n = s.createObject("NotEnoughCoins");
            notice = s.createObject("NoticeText", &n).addComponent<Text>();
            n.setActive(false);
            handler->notEnoughCoins = n;
            handler->priceLabel = price = s.createObject("PriceLabel").addComponent<Text>();
            handler->vehiclePrices = {0, 500, 800, 1200, 2000};
            handler->showroomCamera = camera;
            s.createObject("SelectCar").addComponent<SelectCar>();
        });
        engine.addScene("Menu", [](Scene&) {});
        engine.addScene("Hill", [](Scene&) {});
    }
    void open() {
        engine.loadSceneNow("Showroom");
        engine.frame(kDt);
    }
    void waitOutCoolDown() { engine.runGameSeconds(0.7); }
    // Names of the cars standing in the showroom now.
    std::vector<std::string> cars() {
        std::vector<std::string> out;
        for (SceneObject* o : engine.activeScene().objects())
            if (o->tag == "Player" && o->live()) out.push_back(o->name);
        return out;
    }
    bool shown(const char* name) const {
        SceneObject* o = engine.findObject(name);
        return o && o->live();
    }
};

} // namespace

TEST(Showroom, FirstRunOwnsTheFirstCarAndPricesTheOthers) {
    ShowroomScene s;
    s.engine.prefs().setInt(keys::PlayerCoins, 350);
    s.open();
    EXPECT_TRUE(s.engine.prefs().hasKey("OwnedCarIndex0"));
    EXPECT_EQ(s.cars(), std::vector<std::string>{"Burrow"});
    EXPECT_EQ(s.engine.findTagged("Player")->transform().position(), glm::vec3(1, 0, 2));
    EXPECT_TRUE(s.shown("SelectButton"));
    EXPECT_FALSE(s.shown("BuyButton"));
    EXPECT_EQ(s.coins->text, "350");

    s.waitOutCoolDown();
    s.showroom->positiveCarIndex();
    s.engine.frame(kDt);
    EXPECT_EQ(s.cars(), std::vector<std::string>{"Cairn"});
    EXPECT_FALSE(s.shown("SelectButton"));
    EXPECT_TRUE(s.shown("BuyButton"));
    EXPECT_EQ(s.price->text, "500");
}

TEST(Showroom, CarsWrapBothWays) {
    ShowroomScene s;
    s.open();
    s.waitOutCoolDown();
    s.showroom->negativeCarIndex();
    EXPECT_EQ(s.showroom->carIndex, 4);
    EXPECT_EQ(s.cars(), std::vector<std::string>{"Highmoor"}) << "the old car is gone at once";
    s.waitOutCoolDown();
    s.showroom->positiveCarIndex();
    EXPECT_EQ(s.showroom->carIndex, 0);
    s.engine.frame(kDt);
    EXPECT_EQ(s.cars(), std::vector<std::string>{"Burrow"});
}

TEST(Showroom, OneCarChangePerCoolDown) {
    ShowroomScene s;
    s.open();
    s.showroom->positiveCarIndex();
    EXPECT_EQ(s.showroom->carIndex, 0) << "not before 0.7 s after the showroom starts";
    s.waitOutCoolDown();
    s.showroom->positiveCarIndex();
    s.showroom->positiveCarIndex();
    s.showroom->negativeCarIndex();
    EXPECT_EQ(s.showroom->carIndex, 1);
    s.engine.runGameSeconds(0.6);
    s.showroom->positiveCarIndex();
    EXPECT_EQ(s.showroom->carIndex, 1);
    s.engine.runGameSeconds(0.1);
    s.showroom->positiveCarIndex();
    EXPECT_EQ(s.showroom->carIndex, 2);
    EXPECT_EQ(s.cars(), std::vector<std::string>{"Furrow"});
}

TEST(Showroom, TooFewCoinsShowsWhatIsMissingAndChangesNothing) {
    ShowroomScene s;
    s.engine.prefs().setInt(keys::PlayerCoins, 300);
    s.open();
    s.waitOutCoolDown();
    s.showroom->positiveCarIndex(); // 500
    s.engine.frame(kDt);
    s.handler->BuyVehicle();
    EXPECT_TRUE(s.shown("NotEnoughCoins"));
    // The notice names the shortfall, 500 - 300 = 200, not the price.
    EXPECT_EQ(s.notice->text, "You have to earn 200 tokens too. Or you can buy tokens from here!");
    EXPECT_EQ(s.engine.prefs().getInt(keys::PlayerCoins), 300);
    EXPECT_FALSE(s.engine.prefs().hasKey("OwnedCarIndex1"));

    s.waitOutCoolDown();
    s.showroom->positiveCarIndex();
    EXPECT_FALSE(s.shown("NotEnoughCoins")) << "each car change hides the notice";
}

// The boundary case: a balance equal to the price is enough, and 500 - 500 leaves a stored 0.
TEST(Showroom, AnEqualBalanceBuysAndLeavesNothing) {
    ShowroomScene s;
    s.engine.prefs().setInt(keys::PlayerCoins, 500);
    s.open();
    s.waitOutCoolDown();
    s.showroom->positiveCarIndex();
    s.engine.frame(kDt);
    s.handler->BuyVehicle();
    EXPECT_EQ(s.engine.prefs().getInt(keys::PlayerCoins), 0);
    EXPECT_TRUE(s.engine.prefs().hasKey("OwnedCarIndex1"));
    EXPECT_FALSE(s.shown("NotEnoughCoins"));
    // Coins and ownership are stored at once, but the buttons and the coin label are checked a
    // frame later.
    s.engine.frame(kDt);
    EXPECT_TRUE(s.shown("SelectButton"));
    EXPECT_FALSE(s.shown("BuyButton"));
    EXPECT_EQ(s.coins->text, "0");
}

TEST(Showroom, TwoPurchasesBetweenFramesAreBothPaidFor) {
    ShowroomScene s;
    s.engine.prefs().setInt(keys::PlayerCoins, 1300);
    s.open();
    s.waitOutCoolDown();
    s.showroom->positiveCarIndex();
    // The cool-down must run out here, while car 1 is shown, so that the next car change is
    // accepted with no frame in between.
    s.waitOutCoolDown();
    // No frame between: the balance read at the last frame is stale after the first purchase.
    s.handler->BuyVehicle();        // 500
    s.showroom->positiveCarIndex(); // to car 2
    s.handler->BuyVehicle();        // 800
    // 1300 - 500 - 800 = 0. Had the second purchase used the old balance of 1300, 500 coins would
    // be left.
    EXPECT_EQ(s.engine.prefs().getInt(keys::PlayerCoins), 0);
    EXPECT_TRUE(s.engine.prefs().hasKey("OwnedCarIndex1"));
    EXPECT_TRUE(s.engine.prefs().hasKey("OwnedCarIndex2"));
}

TEST(Showroom, LensFlaresFollowTheStoredSwitch) {
    struct Case {
        std::optional<int> stored;
        bool on;
    };
    // An absent key counts as off, and any non-zero value tried here, even -3, counts as on.
    for (Case c : {Case{std::nullopt, false}, Case{0, false}, Case{1, true}, Case{-3, true}}) {
        ShowroomScene s;
        if (c.stored) s.engine.prefs().setInt(keys::LensFlares, *c.stored);
        s.open();
        EXPECT_EQ(s.flares->enabled(), c.on) << (c.stored ? std::to_string(*c.stored) : "absent");
    }
}

TEST(Showroom, LeavingTheShowroom) {
    struct Case {
        const char* op;
        const char* scene;
    };
    for (Case c : {Case{"Select", "Menu"}, Case{"GamePlay", "Hill"}, Case{"Menu", "Menu"}}) {
        ShowroomScene s;
        s.open();
        s.waitOutCoolDown();
        // Moves to car 4, so that a stored index can be told apart from the starting 0.
        s.showroom->negativeCarIndex();
        const std::string op = c.op;
        if (op == "Select")
            s.showroom->Select();
        else if (op == "GamePlay")
            s.showroom->GamePlay();
        else
            s.handler->Menu();
        // The scene change is checked after a frame, since the exits request it from within the
        // running scene.
        s.engine.frame(kDt);
        EXPECT_EQ(s.engine.activeScene().name(), c.scene) << op;
        // Only GamePlay records the chosen car; Select and Menu leave the key absent.
        EXPECT_EQ(s.engine.prefs().hasKey(keys::CarIndex), op == "GamePlay") << op;
        if (op == "GamePlay") {
            EXPECT_EQ(s.engine.prefs().getInt(keys::CarIndex), 4);
        }
    }
}

TEST(Showroom, AMissingTemplateShowsNoCarAndTheShowroomGoesOn) {
    ShowroomScene s({.missingCars = {"Dunehopper"}});
    s.open();
    EXPECT_TRUE(s.engine.log().contains("VehicleList: no car template at PlayerVehicles/Dunehopper"));
    for (int i = 0; i < 3; ++i) {
        s.waitOutCoolDown();
        s.showroom->positiveCarIndex();
    }
    EXPECT_EQ(s.showroom->carIndex, 3);
    EXPECT_TRUE(s.cars().empty());
    s.waitOutCoolDown();
    s.showroom->positiveCarIndex();
    EXPECT_EQ(s.cars(), std::vector<std::string>{"Highmoor"});
}

TEST(Showroom, InstancesAreLookedUpAgainAfterAReload) {
    ShowroomScene s;
    s.open();
    Showroom* first = Showroom::Instance(s.engine);
    ASSERT_EQ(first, s.showroom.get());
    s.engine.loadScene("Showroom");
    s.engine.frame(kDt);
    Showroom* second = Showroom::Instance(s.engine);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second, s.showroom.get());
    EXPECT_EQ(ShowroomHandler::Instance(s.engine), s.handler.get());
    EXPECT_EQ(VehicleList::Instance(s.engine), s.engine.first<VehicleList>());
}
