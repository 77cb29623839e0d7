#include "ads/AdManager.h"
#include "audio/MusicManager.h"
#include "audio/VolumeControl.h"
#include "content/ControlsScreen.h"
#include "content/DisplayScreen.h"
#include "content/Scenes.h"
#include "content/Stage.h"
#include "content/UiBuild.h"
#include "content/VehicleLooks.h"
#include "data/LevelTable.h"
#include "data/VehicleCatalogue.h"
#include "garage/RotateCamers.h"
#include "garage/VehicleSwitch.h"
#include "menus/BestTimeLabels.h"
#include "menus/GhostsButton.h"
#include "menus/LockingManagementMountain.h"
#include "menus/MenuManager.h"
#include "online/OnlineScreens.h"
#include "platform/anim/Animation.h"
#include "progress/ScoreManager.h"

#include <iterator>

namespace content {

namespace {

using LevelOp = void (LockingManagementMountain::*)();
// Expands to one member pointer with its trailing comma, so the level list in
// OFFROAD_LEVEL_BUTTONS becomes an array initialiser.
#define OFFROAD_LEVEL_OP(n) &LockingManagementMountain::LoadLevel##n,
// Indexed by level number minus one, so the list must run from level 1 upwards without gaps. Its
// length also decides how many level buttons are built.
constexpr LevelOp kLevelOps[] = {OFFROAD_LEVEL_BUTTONS(OFFROAD_LEVEL_OP)};
#undef OFFROAD_LEVEL_OP

const glm::vec4 kDim{0, 0, 0, 0.6f};
const glm::vec4 kBox{0.1f, 0.12f, 0.15f, 0.95f};
const glm::vec4 kOpaque{0.08f, 0.1f, 0.12f, 0.96f};
const glm::vec4 kLocked{0.55f, 0.55f, 0.58f, 1};
const glm::vec4 kOwned{0.45f, 0.9f, 0.45f, 1};

// A full-screen "Loading..." cover, hidden until its owner's ad break raises it.
eng::SceneObject& loadingOverlay(eng::Scene& s, const std::string& name) {
    // It has no parent, so switching the views off or on leaves the cover alone.
    auto& o = panel(s, name, nullptr, at(0.5f, 0.5f, 0, 0, 1280, 720), kOpaque);
    text(s, name + "Text", &o, at(0.5f, 0.5f, 0, 0, 600, 60), "Loading...", 40);
    o.setActive(false);
    return o;
}

// What the views of the main menu wire their buttons to, and the screens they open.
struct MainMenuParts {
    // The references are bound when buildManagers returns, and the components belong to the scene,
    // not to this record.
    MenuManager& menu;
    LockingManagementMountain& levels;
    VehicleSwitch& garage;
    MusicManager& music;
    VolumeControl& volume;
    ScoreManager& coins;
    eng::Animator& animator;
    // These pointers start null and are filled by the view builders. A builder that dereferences
    // one must run after the builder that sets it.
    eng::SceneObject* menuView = nullptr;
    eng::SceneObject* garageView = nullptr;
    eng::SceneObject* levelSelection = nullptr;
    eng::SceneObject* settings = nullptr;
    OnlineMenu* online = nullptr;
};

// The 3D set behind every view: the garage models on one pivot, the camera circling it.
std::vector<eng::Ref<eng::SceneObject>> buildStage(eng::Scene& s) {
    auto& pivot = s.createObject("VehicleModels");
    // Model i is built for catalogue vehicle i, and the list keeps that order when the garage
    // takes it over as its Vehicles.
    std::vector<eng::Ref<eng::SceneObject>> models;
    for (int i = 0; i < data::vehicleCount(); ++i)
        models.emplace_back(buildVehicleModel(s, &pivot, i));
    auto& camera = stageCamera(s, "Main Camera", {4.5f, 2.4f, -6.5f}, {0, 0.8f, 0});
    camera.object().addComponent<RotateCamers>().VehicleModels = pivot;
    stageFloor(s, "Ground", 80.0f);
    return models;
}

// The components behind the views: ads, music and volume, the coin counter, the menu, the level
// selection and the garage.
MainMenuParts buildManagers(eng::Scene& s, std::vector<eng::Ref<eng::SceneObject>> models) {
    // A second facade (the splash already made one) removes itself; a menu started on its own keeps it.
    s.createObject("AdManager").addComponent<AdManager>();

    // The audio source, the music manager and the volume control sit together on one object.
    auto& musicObject = s.createObject("MusicManager");
    auto& source = musicObject.addComponent<eng::AudioSource>();
    source.clip = "music";
    source.loop = true;
    auto& music = musicObject.addComponent<MusicManager>();
    auto& volume = musicObject.addComponent<VolumeControl>();

    auto& coins = s.createObject("CoinCounter").addComponent<ScoreManager>();
    auto& animator = s.createObject("MenuAnimator").addComponent<eng::Animator>();
    auto& menu = s.createObject("MenuManager").addComponent<MenuManager>();
    menu.score = coins;
    menu.anim = animator;
    auto& levels = s.createObject("LevelSelectionManager").addComponent<LockingManagementMountain>();
    auto& garage = s.createObject("VehicleSwitch").addComponent<VehicleSwitch>();
    // The list was passed by value and is moved on here, so `models` must not be used below this
    // line.
    garage.Vehicles = std::move(models);
    garage.prices = data::garagePrices();
    // The values follow the order in which the record declares its members; the pointers after the
    // animator keep their null defaults.
    return {menu, levels, garage, music, volume, coins, animator};
}

// Two columns of buttons, leaving the middle to the vehicle.
eng::UiRect leftColumn(float y) {
    // Offsets run from the anchor to the middle of the rectangle: 260 wide around 200 covers 70 to
    // 330 from the left edge.
    return at(0.0f, 0.0f, 200, y, 260, 64);
}
// The mirror image of the left column: the negative offset counts inwards from the right edge, so
// equal y values line up across the screen.
eng::UiRect rightColumn(float y) {
    return at(1.0f, 0.0f, -200, y, 260, 64);
}

// The menu view, and the (empty) screens its buttons open: the level selection and settings.
void buildMenuView(eng::Scene& s, MainMenuParts& p) {
    // The Free Drive button captures this reference, so the engine has to outlive the scene's
    // buttons.
    eng::Engine& engine = s.engine();
    MenuManager& menu = p.menu;
    auto& menuView = s.createObject("MenuView");
    auto& levelSelection = panel(s, "LevelSelection", nullptr, at(0.5f, 0.5f, 0, 0, 1280, 720), kOpaque);
    p.menuView = &menuView;
    p.levelSelection = &levelSelection;
    // The click handlers run long after this function has returned, so they capture these handles
    // by value rather than the local references.
    eng::Ref<eng::SceneObject> menuRef(menuView), levelsRef(levelSelection);
    text(s, "GameTitle", &menuView, at(0.5f, 0.0f, 0, 110, 760, 80), "Off-Road Trails", 60);
    button(s, "LevelsButton", &menuView, leftColumn(250), "Play", "levels", [menuRef, levelsRef] {
        menuRef->setActive(false);
        levelsRef->setActive(true);
    });
    button(s, "GarageButton", &menuView, leftColumn(335), "Garage", "OnGarage",
           call(menu, &MenuManager::OnGarage));
    button(s, "FreeDriveButton", &menuView, leftColumn(420), "Free Drive", "freeDrive",
           [&engine] { engine.loadScene(MenuScene); });
    // Settings open over the menu: the back key closes them again on its way to the quit dialog.
    auto& settings = panel(s, "SettingsPanel", nullptr, at(0.5f, 0.5f, 0, 0, 1280, 720), kDim);
    // Made here because the Settings button needs something to open. Its contents follow in
    // buildSettings, which also hides it.
    p.settings = &settings;
    eng::Ref<eng::SceneObject> settingsRef(settings);
    button(s, "SettingsButton", &menuView, leftColumn(505), "Settings", "settings",
           [settingsRef] { settingsRef->setActive(true); });
    button(s, "FreeCoinsButton", &menuView, rightColumn(250), "+100 Coins", "AdScore",
           call(menu, &MenuManager::AdScore));
    button(s, "MoreGamesButton", &menuView, rightColumn(335), "More Games", "MoreGames",
           call(menu, &MenuManager::MoreGames));
    button(s, "RateUsButton", &menuView, rightColumn(420), "Rate Us", "Rateus",
           call(menu, &MenuManager::Rateus));
}

// The garage view: the shown vehicle's name, ratings and price, switching, buying and playing.
void buildGarageView(eng::Scene& s, MainMenuParts& p) {
    VehicleSwitch& garage = p.garage;
    MenuManager& menu = p.menu;
    auto& garageView = s.createObject("GarageView");
    p.garageView = &garageView;
    text(s, "GarageTitle", &garageView, at(0.5f, 0.0f, 0, 50, 400, 60), "Garage", 44);
    auto& info = panel(s, "VehicleInfo", &garageView, at(0.0f, 0.5f, 200, -20, 340, 380), kBox);
    garage.VehicleName = text(s, "VehicleNameText", &info, at(0.0f, 0.0f, 200, 195, 300, 50), "", 34);
    const char* ratingNames[3] = {"Power", "Control", "Brake"};
    eng::Ref<eng::Slider>* ratingFields[3] = {&garage.powerSlider, &garage.controlSlider,
                                              &garage.brakeSlider};
    for (int i = 0; i < 3; ++i) {
        const float y = 255.0f + 60.0f * i;
        text(s, std::string(ratingNames[i]) + "Label", &info, at(0.0f, 0.0f, 105, y, 130, 30), ratingNames[i],
             22);
        auto& bar = slider(s, std::string(ratingNames[i]) + "Slider", &info, at(0.0f, 0.0f, 270, y, 180, 20));
        bar.interactable = false; // the bars show the vehicle; the player does not set them
        *ratingFields[i] = bar;
    }
    image(s, "PriceCoin", &info, at(0.0f, 0.0f, 110, 460, 40, 40), "coin");
    garage.priceText = text(s, "PriceText", &info, at(0.0f, 0.0f, 230, 460, 160, 44), "", 32);

    garage.lockButton =
        image(s, "LockedMarker", &garageView, at(0.5f, 0.0f, 0, 130, 60, 60), "lock").object();
    garage.Unloced =
        text(s, "UnlockedMarker", &garageView, at(0.5f, 0.0f, 0, 130, 200, 44), "Owned", 30, kOwned).object();
    garage.preBtn = button(s, "PreviousVehicleButton", &garageView, at(0.5f, 0.5f, -200, 40, 80, 80), "<",
                           "preVehicle", call(garage, &VehicleSwitch::preVehicle))
                        .object();
    garage.nextBtn = button(s, "NextVehicleButton", &garageView, at(0.5f, 0.5f, 200, 40, 80, 80), ">",
                            "nextVehicle", call(garage, &VehicleSwitch::nextVehicle))
                         .object();
    // Buy and play share a place: only one of them shows for any vehicle.
    garage.buyNewVehicle = button(s, "BuyButton", &garageView, rightColumn(250), "Buy", "BuyVehicle",
                                  call(garage, &VehicleSwitch::BuyVehicle))
                               .object();
    garage.playButton = button(s, "PlayButton", &garageView, rightColumn(250), "Play", "Play",
                               call(garage, &VehicleSwitch::Play))
                            .object();
    garage.selectButton = button(s, "SelectButton", &garageView, rightColumn(335), "Select", "SelectVehicle",
                                 call(garage, &VehicleSwitch::SelectVehicle))
                              .object();
    garage.selectedMarker = text(s, "SelectedMarker", &garageView, at(0.5f, 0.0f, 0, 175, 260, 36),
                                 "Selected", 26, {1, 0.85f, 0.3f, 1})
                                .object();
    // Straight into the level last chosen, without the ad break.
    button(s, "ContinueButton", &garageView, rightColumn(420), "Continue", "back",
           call(garage, &VehicleSwitch::back));
    const eng::UiRect bottom{{0, 1}, {150, -60}, {220, 56}};
    button(s, "GarageBackButton", &garageView, bottom, "Back", "OnGarage", call(menu, &MenuManager::OnGarage))
        .back = true;
    button(s, "GarageMoreGamesButton", &garageView, at(1.0f, 1.0f, -400, -60, 220, 56), "More Games",
           "MoreGames", call(garage, &VehicleSwitch::MoreGames));
    button(s, "GarageRateUsButton", &garageView, at(1.0f, 1.0f, -150, -60, 220, 56), "Rate Us", "Rateus",
           call(garage, &VehicleSwitch::Rateus));
    auto& notEnough = panel(s, "NotEnoughNotice", &garageView, at(0.5f, 1.0f, 0, -180, 460, 150), kBox);
    notEnough.getComponent<eng::Panel>()->modal = true;
    eng::Ref<eng::SceneObject> notEnoughRef(notEnough);
    text(s, "NotEnoughText", &notEnough, at(0.5f, 1.0f, 0, -210, 420, 40), "Not enough coins!", 28);
    button(s, "NotEnoughOkButton", &notEnough, at(0.5f, 1.0f, 0, -145, 140, 48), "OK", "close",
           [notEnoughRef] { notEnoughRef->setActive(false); })
        .back = true;
    notEnough.setActive(false);
    garage.NotEnough = notEnough;
    garageView.setActive(false);

    // The animator's "isGarage" picks the view.
    eng::Ref<eng::SceneObject> menuRef(*p.menuView), garageRef(garageView);
    p.animator.onChanged = [menuRef, garageRef](const std::string& name, bool isGarage) {
        if (name != "isGarage") return;
        menuRef->setActive(!isGarage);
        garageRef->setActive(isGarage);
    };
}

// A level button's action: the level's named operation where it has one, else its start by number.
std::function<void()> levelAction(LockingManagementMountain& levels, int level) {
    if (level <= int(std::size(kLevelOps))) return call(levels, kLevelOps[level - 1]);
    eng::Ref<LockingManagementMountain> target(levels);
    return [target, level] { target.require().startLevel(level); };
}

// The level selection: a block for each scene's levels, seven to a row, and the first-visit panel.
void buildLevelSelection(eng::Scene& s, MainMenuParts& p) {
    LockingManagementMountain& levels = p.levels;
    eng::SceneObject& levelSelection = *p.levelSelection;
    levels.LevelSelectionChakpoint = s.createObject("CheckpointLevels", &levelSelection);
    levels.LevelSelectionChallenge = s.createObject("ChallengeLevels", &levelSelection);
    text(s, "LevelSelectionTitle", &levelSelection, at(0.5f, 0.0f, 0, 50, 500, 60), "Select Level", 44);
    text(s, "CheckpointLabel", levels.LevelSelectionChakpoint.get(), at(0.5f, 0.0f, 0, 115, 400, 36),
         "Checkpoint", 28);
    text(s, "ChallengeLabel", levels.LevelSelectionChallenge.get(), at(0.5f, 0.0f, 0, 355, 400, 36),
         "Challenge", 28);
    auto& bests = levelSelection.addComponent<BestTimeLabels>();
    for (int level = 1; level <= data::lastLevel(); ++level) {
        // Each scene's levels in a block of their own, in their order within the scene.
        const data::Level& row = *data::findLevel(level);
        const int i = row.local - 1;
        const bool challenge = row.kind == data::DrivingKind::Mountains;
        const eng::UiRect r =
            at(0.5f, 0.0f, 150.0f * (i % 7 - 3), (challenge ? 425.0f : 185.0f) + 90.0f * (i / 7), 120, 62);
        eng::SceneObject* block =
            challenge ? levels.LevelSelectionChallenge.get() : levels.LevelSelectionChakpoint.get();
        const std::string n = std::to_string(level);
        auto& b = button(s, "Level" + n + "Button", block, r, n, "LoadLevel" + n, levelAction(levels, level));
        // The best time and medal, under the button.
        bests.labels.emplace_back(text(s, "Level" + n + "Best", block,
                                       {r.anchor, r.offset + glm::vec2(0, 42), {148, 20}}, "", 20,
                                       {1, 0.9f, 0.55f, 1}));
        // Level 1 is always open, so it has no lock and no entry in the lists.
        if (level == 1) continue;
        levels.LevelsNo.emplace_back(b.object());
        b.object().setActive(false); // locked until the screen reads the store
        // A locked tile keeps its number under the padlock, so the player sees which level waits.
        auto& lock = image(s, "Level" + n + "Locked", block,
                           {r.anchor, r.offset + glm::vec2(0, -11), {36, 36}}, "lock", kLocked);
        text(s, "Level" + n + "LockedNumber", &lock.object(),
             {r.anchor, r.offset + glm::vec2(0, 19), {80, 24}}, n, 22, kLocked);
        levels.LevelLocked.emplace_back(lock.object());
    }
    eng::Ref<eng::SceneObject> menuRef(*p.menuView), levelsRef(levelSelection);
    button(s, "LevelsBackButton", &levelSelection, at(0.0f, 1.0f, 170, -70, 220, 60), "Back", "BackBtn",
           [menuRef, levelsRef, menuPtr = eng::Ref<MenuManager>(p.menu)] {
               levelsRef->setActive(false);
               menuRef->setActive(true);
               menuPtr->BackBtn();
           })
        .back = true;
    button(s, "FreeCashButton", &levelSelection, at(1.0f, 1.0f, -200, -70, 260, 60), "Free Coins", "freecash",
           call(levels, &LockingManagementMountain::freecash));
    // The first-visit box sits on a dimmed screen and is itself opaque, so it reads over the tiles.
    auto& firstVisit =
        panel(s, "FirstVisitPanel", &levelSelection, at(0.5f, 0.5f, 0, 0, 1280, 720), {0, 0, 0, 0.7f});
    panel(s, "FirstVisitBox", &firstVisit, at(0.5f, 0.5f, 0, 0, 680, 300), {0.12f, 0.14f, 0.18f, 1});
    text(s, "FirstVisitText", &firstVisit, at(0.5f, 0.5f, 0, -70, 600, 36),
         "Reach the finish before the clock runs out", 24);
    text(s, "FirstVisitText2", &firstVisit, at(0.5f, 0.5f, 0, -30, 600, 36), "to open the next level.", 24);
    button(s, "FirstVisitOkButton", &firstVisit, at(0.5f, 0.5f, 0, 80, 200, 60), "Got it", "PPP",
           call(levels, &LockingManagementMountain::PPP))
        .back = true;
    firstVisit.setActive(false); // shown until the player has dismissed it once
    levels.PP = firstVisit;
    levelSelection.setActive(false);
}

// The balance stays in view over the menu, the garage and the level selection.
void buildBalance(eng::Scene& s, MainMenuParts& p) {
    // Built after the level selection and without a parent, so it draws over that screen's nearly
    // opaque panel and stays when views are switched.
    image(s, "CoinIcon", nullptr, at(1.0f, 0.0f, -245, 40, 40, 40), "coin");
    // The counter component receives this text; "0" is what shows until the component writes a
    // balance.
    p.coins.scoreText = text(s, "CoinsText", nullptr, at(1.0f, 0.0f, -130, 40, 160, 44), "0", 30);
}

// Settings: the sound and music switches and the volume.
void buildSettings(eng::Scene& s, MainMenuParts& p) {
    eng::SceneObject& settings = *p.settings;
    MusicManager& music = p.music;
    panel(s, "SettingsBox", &settings, at(0.5f, 0.5f, 0, 0, 560, 540), kBox);
    text(s, "SettingsTitle", &settings, at(0.5f, 0.5f, 0, -200, 400, 50), "Settings", 40);
    soundSwitches(s, settings, music, -128, -64, 52);
    auto& ghosts = s.createObject("Ghosts", &settings).addComponent<GhostsButton>();
    const eng::UiRect ghostsRect = at(0.5f, 0.5f, 0, 0, 400, 52);
    auto& ghostsButton =
        button(s, "GhostsButton", &settings, ghostsRect, "", "ghosts", call(ghosts, &GhostsButton::Switch));
    ghosts.label = text(
        s, "GhostsLabel", &ghostsButton.object(),
        {ghostsRect.anchor, ghostsRect.offset, {ghostsRect.size.x - 20, ghostsRect.size.y - 10}}, "", 28);
    text(s, "VolumeLabel", &settings, at(0.5f, 0.5f, -160, 80, 140, 36), "Volume", 26);
    p.volume.Slider = slider(s, "VolumeSlider", &settings, at(0.5f, 0.5f, 40, 80, 240, 24), 1.0f);
    // The games service: a server's URL, or empty for the one on this device.
    OnlineMenu& online = *p.online;
    text(s, "ServerLabel", &settings, at(0.5f, 0.5f, -210, 140, 100, 36), "Server", 26);
    auto& server = s.createObject("ServerField", &settings).addComponent<eng::TextField>();
    server.rect = at(0.5f, 0.5f, 60, 140, 360, 46);
    server.placeholder = "On this device";
    server.fontSize = 20;
    server.maxLength = 200;
    online.serverField = server;
    server.onSubmit = [ref = eng::Ref<OnlineMenu>(online)](const std::string&) {
        if (ref) ref->applyServer();
    };
    online.serverMessage = text(s, "ServerMessage", &settings, at(0.5f, 0.5f, 0, 180, 500, 28), "", 20);
    eng::Ref<eng::SceneObject> settingsRef(settings);
    button(s, "SettingsCloseButton", &settings, at(0.5f, 0.5f, 0, 230, 200, 60), "Close", "close",
           [settingsRef, ref = eng::Ref<OnlineMenu>(online)] {
               if (ref) ref->applyServer();
               settingsRef->setActive(false);
           });
    // Last, so its screen lies over the rest of the box.
    displaySettings(s, settings, at(0.5f, 0.5f, -190, 230, 140, 56), at(0.5f, 0.5f, 0, 0, 560, 540));
    controlsSettings(s, settings, at(0.5f, 0.5f, 190, 230, 140, 56));
    settings.setActive(false);
    p.menu.setting = settings;
}

// A list row: a backing panel with three columns of text.
OnlineRow onlineRow(eng::Scene& s, const std::string& name, eng::SceneObject* parent, float x, float y,
                    float w, float h, float rankWidth, float valueWidth, float size) {
    OnlineRow row;
    auto& o = panel(s, name, parent, at(0.5f, 0.0f, x, y, w, h), {1, 1, 1, 0.06f});
    row.object = o;
    // The row keeps the panel component as well as the object: the object switches the whole row
    // on or off, the component gives access to its backing.
    row.back = o.getComponent<eng::Panel>();
    // x is the middle of the row, so the columns are worked out from its left edge.
    const float left = x - w / 2;
    auto& rank =
        text(s, name + "Rank", &o, at(0.5f, 0.0f, left + 10 + rankWidth / 2, y, rankWidth, h), "", size);
    rank.align = eng::TextAlign::Left;
    // The 30 is three gaps of 10: before the rank, between rank and name, and after the value. A
    // row 600 wide with 70 for the rank and 200 for the value leaves 300 for the name, which ends
    // exactly where the value begins.
    const float nameWidth = w - rankWidth - valueWidth - 30;
    auto& who = text(s, name + "Name", &o,
                     at(0.5f, 0.0f, left + 20 + rankWidth + nameWidth / 2, y, nameWidth, h), "", size);
    who.align = eng::TextAlign::Left;
    auto& value = text(s, name + "Value", &o,
                       at(0.5f, 0.0f, x + w / 2 - 10 - valueWidth / 2, y, valueWidth, h), "", size);
    value.align = eng::TextAlign::Right;
    row.rank = rank;
    row.name = who;
    row.value = value;
    // Rows start hidden, so a list with fewer entries than rows need not show blank bars.
    o.setActive(false);
    return row;
}

// The games service's parts of the menu: its status line, the Leaderboard and Achievements buttons and
// screens, and the sign-in panel where a first-time player chooses a name.
void buildOnline(eng::Scene& s, MainMenuParts& p) {
    auto& online = s.createObject("OnlineMenu").addComponent<OnlineMenu>();
    p.online = &online;
    eng::Ref<OnlineMenu> onlineRef(online);
    online.status = text(s, "OnlineStatus", p.menuView, at(0.5f, 1.0f, 0, -40, 900, 34), "", 22);

    // Leaderboard
    auto& boards = panel(s, "LeaderboardScreen", nullptr, at(0.5f, 0.5f, 0, 0, 1280, 720), kOpaque);
    auto& board = boards.addComponent<LeaderboardScreen>();
    text(s, "LeaderboardTitle", &boards, at(0.5f, 0.0f, 0, 45, 500, 56), "Leaderboard", 44);
    button(s, "PreviousBoardButton", &boards, at(0.5f, 0.0f, -480, 110, 70, 50), "<", "previousBoard",
           call(board, &LeaderboardScreen::previousBoard));
    board.boardText = text(s, "BoardName", &boards, at(0.5f, 0.0f, -330, 110, 220, 50), "", 30);
    button(s, "NextBoardButton", &boards, at(0.5f, 0.0f, -180, 110, 70, 50), ">", "nextBoard",
           call(board, &LeaderboardScreen::nextBoard));
    button(s, "AllTimeButton", &boards, at(0.5f, 0.0f, 40, 110, 170, 50), "All time", "allTime",
           call(board, &LeaderboardScreen::allTime));
    button(s, "TodayButton", &boards, at(0.5f, 0.0f, 225, 110, 170, 50), "Today", "today",
           call(board, &LeaderboardScreen::today));
    button(s, "ThisWeekButton", &boards, at(0.5f, 0.0f, 410, 110, 170, 50), "This week", "thisWeek",
           call(board, &LeaderboardScreen::thisWeek));
    board.periodText = text(s, "PeriodName", &boards, at(0.5f, 0.0f, -330, 150, 220, 30), "", 20);
    text(s, "TopLabel", &boards, at(0.5f, 0.0f, -260, 180, 400, 30), "Top 100", 24);
    text(s, "AroundLabel", &boards, at(0.5f, 0.0f, 330, 180, 400, 30), "Around you", 24);
    // Each row is pressed as a whole to race that run's ghost: a clear button over the row's box.
    eng::Ref<LeaderboardScreen> boardRef(board);
    auto pickable = [&](OnlineRow row, const std::string& name, float x, float y, float w,
                        void (LeaderboardScreen::*pick)(int), int i) {
        button(s, name + "Pick", &row.object.require(), at(0.5f, 0.0f, x, y, w, 34), "", "pick",
               [boardRef, pick, i] { (boardRef.require().*pick)(i); }, {1, 1, 1, 0});
        return row;
    };
    for (int i = 0; i < LeaderboardScreen::kPageRows; ++i) {
        const std::string name = "TopRow" + std::to_string(i);
        const float y = 220 + 38.0f * i;
        board.topRows.push_back(pickable(onlineRow(s, name, &boards, -260, y, 600, 34, 70, 200, 22), name,
                                         -260, y, 600, &LeaderboardScreen::pickTop, i));
    }
    for (int i = 0; i < 11; ++i) {
        const std::string name = "AroundRow" + std::to_string(i);
        const float y = 220 + 38.0f * i;
        board.aroundRows.push_back(pickable(onlineRow(s, name, &boards, 330, y, 500, 34, 70, 200, 22), name,
                                            330, y, 500, &LeaderboardScreen::pickAround, i));
    }
    button(s, "PreviousPageButton", &boards, at(0.5f, 0.0f, -420, 615, 120, 44), "Up", "previousPage",
           call(board, &LeaderboardScreen::previousPage));
    board.pageText = text(s, "PageText", &boards, at(0.5f, 0.0f, -260, 615, 160, 40), "", 22);
    button(s, "NextPageButton", &boards, at(0.5f, 0.0f, -100, 615, 120, 44), "Down", "nextPage",
           call(board, &LeaderboardScreen::nextPage));
    board.rankText = text(s, "RankText", &boards, at(0.5f, 0.0f, 330, 645, 500, 30), "", 26);
    board.status = text(s, "LeaderboardStatus", &boards, at(0.5f, 0.0f, 40, 680, 800, 30), "", 20);
    boards.setActive(false);

    // Achievements
    auto& list = panel(s, "AchievementsScreen", nullptr, at(0.5f, 0.5f, 0, 0, 1280, 720), kOpaque);
    auto& achievements = list.addComponent<AchievementsScreen>();
    text(s, "AchievementsTitle", &list, at(0.5f, 0.0f, 0, 45, 500, 56), "Achievements", 44);
    achievements.status = text(s, "AchievementsStatus", &list, at(0.5f, 0.0f, 0, 95, 800, 30), "", 22);
    for (int i = 0; i < 14; ++i)
        achievements.rows.push_back(onlineRow(s, "AchievementRow" + std::to_string(i), &list, 0,
                                              135 + 37.0f * i, 1100, 34, 240, 150, 20));
    achievements.signInButton = button(s, "AchievementsSignInButton", &list, at(0.5f, 1.0f, 0, -50, 220, 56),
                                       "Sign in", "openSignIn", call(online, &OnlineMenu::openSignIn))
                                    .object();
    list.setActive(false);

    eng::Ref<eng::SceneObject> menuRef(*p.menuView), boardsRef(boards), listRef(list);
    const eng::UiRect back = at(0.0f, 1.0f, 130, -50, 200, 56);
    button(s, "LeaderboardBackButton", &boards, back, "Back", "BackBtn", [menuRef, boardsRef] {
        boardsRef->setActive(false);
        menuRef->setActive(true);
    }).back = true;
    button(s, "AchievementsBackButton", &list, back, "Back", "BackBtn", [menuRef, listRef] {
        listRef->setActive(false);
        menuRef->setActive(true);
    }).back = true;
    button(s, "LeaderboardButton", p.menuView, rightColumn(505), "Leaderboard", "leaderboard",
           [menuRef, boardsRef] {
               menuRef->setActive(false);
               boardsRef->setActive(true);
           });
    button(s, "AchievementsButton", p.menuView, rightColumn(590), "Achievements", "achievements",
           [menuRef, listRef] {
               menuRef->setActive(false);
               listRef->setActive(true);
           });

    // Sign-in: over every screen, opened by the menu on a first visit or from the achievements.
    auto& signIn = panel(s, "SignInPanel", nullptr, at(0.5f, 0.5f, 0, 0, 1280, 720), kDim);
    panel(s, "SignInBox", &signIn, at(0.5f, 0.5f, 0, 0, 620, 330), kBox);
    text(s, "SignInTitle", &signIn, at(0.5f, 0.5f, 0, -115, 560, 44), "Choose a player name", 34);
    text(s, "SignInHint", &signIn, at(0.5f, 0.5f, 0, -72, 560, 30), "3 to 16 letters, digits, spaces, _ or -",
         20);
    auto& field = s.createObject("PlayerNameField", &signIn).addComponent<eng::TextField>();
    field.rect = at(0.5f, 0.5f, 0, -15, 420, 52);
    field.placeholder = "Player name";
    field.maxLength = 16;
    field.fontSize = 26;
    field.onSubmit = [onlineRef](const std::string&) {
        if (onlineRef) onlineRef->confirmName();
    };
    online.nameField = field;
    online.signInMessage =
        text(s, "SignInMessage", &signIn, at(0.5f, 0.5f, 0, 35, 580, 30), "", 20, {1, 0.75f, 0.4f, 1});
    button(s, "SignInButton", &signIn, at(0.5f, 0.5f, -110, 105, 200, 56), "Sign in", "confirmName",
           call(online, &OnlineMenu::confirmName));
    button(s, "SignInLaterButton", &signIn, at(0.5f, 0.5f, 110, 105, 200, 56), "Later", "closeSignIn",
           call(online, &OnlineMenu::closeSignIn))
        .back = true;
    signIn.setActive(false);
    online.signInPanel = signIn;
}

void buildQuitDialog(eng::Scene& s, MainMenuParts& p) {
    MenuManager& menu = p.menu;
    auto& quit = panel(s, "QuitDialog", nullptr, at(0.5f, 0.5f, 0, 0, 1280, 720), kDim);
    eng::Ref<eng::SceneObject> quitRef(quit);
    panel(s, "QuitBox", &quit, at(0.5f, 0.5f, 0, 0, 520, 240), kBox);
    text(s, "QuitText", &quit, at(0.5f, 0.5f, 0, -40, 460, 50), "Quit Off-Road Trails?", 32);
    // No only unmutes; closing the dialog is the button's part. Made first, it takes the focus when
    // the dialog opens, so Escape then Enter never quits by surprise.
    button(s, "NoButton", &quit, at(0.5f, 0.5f, 90, 40, 140, 60), "No", "No",
           [quitRef, menuPtr = eng::Ref<MenuManager>(menu)] {
               menuPtr->No();
               quitRef->setActive(false);
           })
        .back = true;
    button(s, "YesButton", &quit, at(0.5f, 0.5f, -90, 40, 140, 60), "Yes", "yes",
           call(menu, &MenuManager::yes));
    quit.setActive(false);
    menu.escape = quit;
}

} // namespace

// The main menu: the menu view and the garage view over the orbiting garage models, with the level
// selection, settings and quit dialog above them.
void buildMainMenu(eng::Scene& s) {
    // The stage is built first, as the argument, because the garage component takes over its list
    // of models.
    MainMenuParts parts = buildManagers(s, buildStage(s));
    // First of the views: it sets the menu view and the level selection panel, which the garage,
    // level and online builders dereference.
    buildMenuView(s, parts);
    buildGarageView(s, parts);
    buildLevelSelection(s, parts);
    buildBalance(s, parts);
    // Must come before buildSettings, which dereferences parts.online to connect the server field.
    buildOnline(s, parts);
    // Settings and the quit dialog, above the views.
    buildSettings(s, parts);
    buildQuitDialog(s, parts);
    // Loading covers last, so they draw over everything.
    parts.levels.LoadingSplash = loadingOverlay(s, "LevelLoading");
    // The level selection, the garage and the menu manager get a cover each, so raising one does
    // not depend on another component's state.
    parts.garage.LoadingSplash = loadingOverlay(s, "GarageLoading");
    parts.menu.loadingPanel = loadingOverlay(s, "MenuLoading");
}

} // namespace content
