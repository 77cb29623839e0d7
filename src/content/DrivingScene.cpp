#include "content/DrivingScene.h"
#include "audio/MusicManager.h"
#include "audio/VolumeControl.h"
#include "content/ControlsScreen.h"
#include "content/DisplayScreen.h"
#include "content/FordWater.h"
#include "content/Ground.h"
#include "content/MeshBuild.h"
#include "content/Scenes.h"
#include "content/SpringStruts.h"
#include "content/Surfaces.h"
#include "content/TyreMarks.h"
#include "content/UiBuild.h"
#include "content/VehicleBody.h"
#include "content/VehicleLooks.h"
#include "content/VehicleMud.h"
#include "content/WheelSpray.h"
#include "data/LevelTable.h"
#include "data/Names.h"
#include "data/VehicleCatalogue.h"
#include "menus/GraphicsQualitySwitch.h"
#include "online/FreeDriveReport.h"
#include "platform/anim/Animation.h"
#include "platform/audio/AudioSource.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/HeightfieldCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Canvas.h"
#include "platform/vehicle/BodyLean.h"
#include "platform/vehicle/VehicleBuilder.h"
#include "platform/vehicle/VehicleCamera.h"
#include "platform/vehicle/WaypointContainer.h"
#include "platform/vehicle/WheelProbe.h"
#include "play/ChekpointHandler.h"
#include "play/ControlHints.h"
#include "play/Destination.h"
#include "play/FreeDrive.h"
#include "play/GameMaster.h"
#include "play/HudGuide.h"
#include "play/ResetToCheckpoint.h"
#include "play/Speedometer.h"
#include "play/StartLights.h"
#include "play/TimeCounter.h"
#include "play/VehicleSpawner.h"
#include "play/WaypointSystem.h"
#include "progress/CurrentLevel.h"
#include "progress/Keys.h"
#include "progress/ScoreManager.h"
#include "rendering/MirrorReflection.h"
#include "rendering/SceneLight.h"
#include "track/ChangeOffsetSideArrows.h"
#include "track/ChangeOffsetsCheckPoints.h"
#include "track/HitGround.h"
#include "track/WaterCollision.h"
#include "track/WaterSplash.h"

#include <cmath>
#include <mutex>
#include <tuple>

namespace content {

namespace {

using eng::SceneObject;

constexpr int kWaterLayer = 4;

eng::BoxCollider& trigger(SceneObject& o, glm::vec3 size) {
    auto& c = o.addComponent<eng::BoxCollider>();
    c.size = size;
    c.isTrigger = true;
    return c;
}

glm::quat yawRotation(float degrees) {
    return glm::angleAxis(glm::radians(degrees), glm::vec3(0, 1, 0));
}

bool samePalette(const GroundPalette& a, const GroundPalette& b) {
    return a.grass == b.grass && a.grassLight == b.grassLight && a.grassDry == b.grassDry &&
           a.dirt == b.dirt && a.mud == b.mud && a.rock == b.rock && a.snow == b.snow && a.road == b.road &&
           a.snowCaps == b.snowCaps && a.snowLine == b.snowLine;
}

// The terrain's tiles and the road's pieces, as meshes. A headless engine (a server checking replays
// one after another, a test) keeps them for the next load of the same ground: nothing draws them
// there, and nothing changes a mesh once made.
struct GroundMeshes {
    std::vector<eng::MeshPtr> tiles, road;
};
GroundMeshes makeGroundMeshes(const Track& t, const GroundPalette& palette) {
    GroundMeshes m;
    const int cells = (t.grid - 1) / kTerrainStride;
    const int tiles = (cells + kTileCells - 1) / kTileCells;
    for (int tz = 0; tz < tiles; ++tz)
        for (int tx = 0; tx < tiles; ++tx)
            m.tiles.push_back(terrainTileMesh(t, palette, tx, tz));
    const int pathPoints = int(t.path.size()), pieces = 48;
    for (int k = 0; k < pieces; ++k)
        m.road.push_back(roadMesh(t, palette, k * pathPoints / pieces, (k + 1) * pathPoints / pieces));
    return m;
}
GroundMeshes groundMeshes(const Track& t, DrivingKind kind, const GroundPalette& palette, bool keep) {
    if (!keep || !keptGround(t)) return makeGroundMeshes(t, palette);
    struct Kept {
        const Track* ground;
        DrivingKind kind;
        GroundPalette palette;
        GroundMeshes meshes;
    };
    static std::mutex mutex;
    static std::vector<Kept> kept; // a few MB each: the last few grounds, every level's at most
    std::lock_guard lock(mutex);
    for (const Kept& k : kept)
        if (k.ground == &t && k.kind == kind && samePalette(k.palette, palette)) return k.meshes;
    if (kept.size() >= 32) kept.erase(kept.begin());
    kept.push_back({&t, kind, palette, makeGroundMeshes(t, palette)});
    return kept.back().meshes;
}

// The terrain to drive on (a heightfield) and to see (its mesh), with the track on it.
// The surface of every sample of the ground, as the terrain collider's materials: above the level's
// snow line the open ground lies under snow; the road is cleared. In one pass over the samples, as a
// level's ground is built again for every run a server checks.
std::vector<std::uint8_t> groundUnderfoot(const Track& t, float snowLine) {
    const std::size_t n = std::min(t.surfaces.size(), t.heights.size());
    std::vector<std::uint8_t> underfoot(n);
    const Surface* surface = t.surfaces.data();
    const float* height = t.heights.data();
    for (std::size_t i = 0; i < n; ++i) {
        Surface sf = surface[i];
        if (sf != Surface::Road && sf != Surface::Rock && height[i] > snowLine) sf = Surface::Snow;
        underfoot[i] = std::uint8_t(sf);
    }
    return underfoot;
}

void buildGround(eng::Scene& s, const Track& t, DrivingKind kind, const data::LevelLook& look) {
    const GroundPalette palette = levelPalette(kind, look);
    const bool hills = kind == DrivingKind::Hills;
    auto& ground = s.createObject("Terrain");
    ground.transform().setPosition({t.origin, 0, t.origin});
    auto& hf = ground.addComponent<eng::HeightfieldCollider>();
    hf.columns = t.grid;
    hf.rows = t.grid;
    hf.size = {t.cell * (t.grid - 1), t.cell * (t.grid - 1)};
    hf.heights = t.heights;
    hf.friction = 0.9f;
    hf.materials.resize(kSurfaceCount);
    for (int k = 0; k < kSurfaceCount; ++k)
        hf.materials[std::size_t(k)] = groundOf(Surface(k));
    hf.materialIndex = groundUnderfoot(t, look.snowLine);
    // Behind the border walls, a last fence of unseen boxes standing on the terrain's edges, so that
    // nothing can fall off the world even from a jump over a wall.
    {
        const float size = t.cell * float(t.grid - 1), mid = t.origin + size * 0.5f, thick = 10.0f;
        const float bottom = t.minHeight - 50.0f, top = t.maxHeight + 300.0f;
        auto& fence = s.createObject("Border Fence");
        const glm::vec3 sides[] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
        for (glm::vec3 d : sides) {
            auto& c = fence.addComponent<eng::BoxCollider>();
            c.center = glm::vec3(mid, (bottom + top) * 0.5f, mid) + d * (size * 0.5f + thick * 0.5f);
            c.size = d.x != 0.0f ? glm::vec3(thick, top - bottom, size + 2 * thick)
                                 : glm::vec3(size + 2 * thick, top - bottom, thick);
        }
    }
    auto& surface = s.createObject("Terrain Surface");
    // The colours are in the tiles' vertices; the material only tints them.
    auto ground_ = material(hills ? "hills" : "mountains", "terrain", {1, 1, 1, 1});
    ground_->group = eng::DrawGroup::Terrain;
    const GroundMeshes meshes = groundMeshes(t, kind, palette, s.engine().headless());
    const int cells = (t.grid - 1) / kTerrainStride;
    const int tiles = (cells + kTileCells - 1) / kTileCells;
    for (int tz = 0; tz < tiles; ++tz)
        for (int tx = 0; tx < tiles; ++tx)
            meshObject(s, "Terrain Tile " + std::to_string(tx) + " " + std::to_string(tz), &surface,
                       meshes.tiles[std::size_t(tz * tiles + tx)], ground_);
    // The road in pieces, so the renderer can leave out those behind the camera.
    auto& trackObj = s.createObject("Track");
    auto trackMat = material("track", "road", glm::vec4(palette.road, 1.0f));
    trackMat->group = eng::DrawGroup::Road;
    for (std::size_t k = 0; k < meshes.road.size(); ++k)
        meshObject(s, "Track " + std::to_string(k), &trackObj, meshes.road[k], trackMat);
    // Plants only stand to be looked at (none has a collider): nobody does where no frame is drawn.
    const eng::RenderSettings* drawn = s.runtime().services().find<eng::RenderSettings>();
    if (!drawn || drawn->seen) plantNature(s, s.createObject("Nature"), t, kind, look);
}

// The pause's settings: the sound and music switches and the volume, kept in the same place as the
// main menu's (the controller's music answers to the music switch only), and the graphics quality.
// Opening them mutes the game, so what is changed here is heard once they close.
void pauseSettings(eng::Scene& s, SceneObject& settings, GameMaster& gm) {
    auto& music = gm.object().addComponent<MusicManager>();
    music.musicObject = kGameManagerObject;
    soundSwitches(s, settings, music, -65, -5, 54);

    text(s, "VolumeLabel", &settings, at(0.5f, 0.5f, -160, 55, 140, 36), "Volume", 26);
    auto& volumeObject = s.createObject("PauseVolume", &settings);
    volumeObject.addComponent<eng::AudioSource>(); // the game's volume itself; it plays nothing
    volumeObject.addComponent<VolumeControl>().Slider =
        slider(s, "VolumeSlider", &settings, at(0.5f, 0.5f, 40, 55, 240, 24), 1.0f);

    const eng::UiRect r = at(0.5f, 0.5f, 0, 115, 300, 54);
    auto& qualityButton = button(s, "QualityButton", &settings, r, "", "NextQuality", {});
    auto& quality = qualityButton.object().addComponent<GraphicsQualitySwitch>();
    quality.label = text(s, "QualityText", &qualityButton.object(),
                         {r.anchor, r.offset, {r.size.x - 20, r.size.y - 10}}, "", 26);
    qualityButton.onClick = call(quality, &GraphicsQualitySwitch::NextQuality);
}

// The speed and the gear at the bottom of the screen.
void speedometer(eng::Scene& s, SceneObject* parent) {
    const glm::vec4 shade{0.05f, 0.07f, 0.09f, 0.78f}, soft{0.8f, 0.85f, 0.9f, 1};
    auto& back = panel(s, "SpeedBack", parent, at(0.5f, 1.0f, 0, -58, 220, 92), shade);
    auto& meter = back.addComponent<Speedometer>();
    meter.speedText = &text(s, "SpeedText", &back, at(0.5f, 1.0f, -25, -70, 140, 56), "0", 48);
    text(s, "SpeedUnit", &back, at(0.5f, 1.0f, 70, -62, 70, 22), "km/h", 16, soft);
    meter.gearText = &text(s, "GearText", &back, at(0.5f, 1.0f, 0, -27, 160, 24), "Gear 1", 18, soft);
}

// "Keep driving" on the level-complete panel is the controller's Continue: the game runs on at
// normal time and the panel folds to a bar of Next and Main Menu at the top, out of the way of the
// drive.
void keepDriving(eng::Scene& s, SceneObject& done, GameMaster& gm) {
    auto& bar = s.createObject("KeepDrivingBar", &done);
    button(s, "BarNextButton", &bar, at(0.5f, 0.0f, -120, 50, 220, 60), "Next Level", "Next",
           call(gm, &GameMaster::Next));
    // The arrows steer on here, so only Next takes the focus (Enter or A goes on) and the back key
    // is Main Menu.
    auto& menu = button(s, "BarMenuButton", &bar, at(0.5f, 0.0f, 120, 50, 220, 60), "Main Menu", "MenuBack",
                        call(gm, &GameMaster::MenuBack));
    menu.navigable = false;
    menu.back = true;
    speedometer(s, &bar);
    bar.setActive(false);
    eng::Ref<GameMaster> g(gm);
    eng::Ref<SceneObject> panelRef(done), barRef(bar);
    button(s, "KeepDrivingButton", &done, at(0.5f, 0.5f, 0, 63, 360, 56), "Keep driving", "Continue",
           [g, panelRef, barRef] {
               g.require().Continue();
               SceneObject& p = panelRef.require();
               for (eng::Transform* child : p.transform().children())
                   child->object().setActive(&child->object() == barRef.get());
               if (auto* dim = p.getComponent<eng::Panel>()) dim->color.a = 0.0f;
           });
}

// A button of the level-play controller's.
eng::Button& gmButton(eng::Scene& s, GameMaster& gm, const char* name, SceneObject* parent, eng::UiRect r,
                      const char* label, const char* op, void (GameMaster::*fn)()) {
    GameMaster* g = &gm;
    return button(s, name, parent, r, label, op, [g, fn] { (g->*fn)(); });
}

// The HUD while driving: the clock and countdown, the coins, the damage and the pause button.
void buildPlayHud(eng::Scene& s, GameMaster& gm, Hud& h) {
    const glm::vec4 shade{0.05f, 0.07f, 0.09f, 0.78f};
    auto& play = panel(s, data::panel::GamePlay, nullptr, at(0.5f, 0.5f, 0, 0, 1280, 720), {0, 0, 0, 0});
    h.gamePlay = &play;
    // The time left is what a player drives by, so it is the large figure; the level clock above it
    // is a small line of its own.
    panel(s, "ClockBack", &play, at(0.5f, 0.0f, 0, 47, 340, 86), shade);
    h.clock = &text(s, "TimerTex", &play, at(0.5f, 0.0f, 0, 20, 160, 24), "", 20, {0.8f, 0.85f, 0.9f, 1});
    h.countdown = &text(s, "TimerText", &play, at(0.5f, 0.0f, 15, 60, 220, 48), "", 42, {1, 0.85f, 0.3f, 1});
    panel(s, "CoinsBack", &play, at(0.0f, 0.0f, 130, 40, 220, 60), shade);
    image(s, "CoinIcon", &play, at(0.0f, 0.0f, 55, 40, 40, 40), "coin", {1, 0.8f, 0.1f, 1});
    h.coins = &text(s, "CoinsText", &play, at(0.0f, 0.0f, 150, 40, 160, 50), "0", 32);
    h.coinPulse = &h.coins->object().addComponent<eng::Animation>();
    h.damage = &text(s, "DamageText", &play, at(1.0f, 0.0f, -260, 40, 120, 40), "", 24);
    // What each number is.
    for (auto [name, label, r] : {std::tuple{"ClockLabel", "Clock", at(0.5f, 0.0f, -130, 20, 70, 20)},
                                  std::tuple{"TimeLeftLabel", "Time left", at(0.5f, 0.0f, -130, 60, 70, 20)},
                                  std::tuple{"DamageLabel", "Condition", at(1.0f, 0.0f, -260, 16, 120, 18)}})
        text(s, name, &play, r, label, 14, {0.8f, 0.85f, 0.9f, 1});
    // The drive's other keys, as the player has bound them, at the bottom left.
    auto& hints = play.addComponent<ControlHints>();
    for (int i = 0; i < ControlHints::kLines; ++i) {
        auto& line = text(s, "KeyHint" + std::to_string(i + 1), &play,
                          at(0.0f, 1.0f, 170, -92 + 22.0f * i, 320, 20), "", 15, {0.85f, 0.9f, 0.95f, 0.85f});
        line.align = eng::TextAlign::Left;
        hints.texts[std::size_t(i)] = line;
    }
    // Escape and the gamepad's Start pause and resume; the arrows steer, so the pause button takes no
    // focus.
    auto& pauseButton = gmButton(s, gm, "PauseButton", &play, at(1.0f, 0.0f, -60, 50, 80, 80), "II",
                                 "PausedHere", &GameMaster::PausedHere);
    pauseButton.back = pauseButton.pauses = pauseButton.pausesWhenPadLeaves = true;
    pauseButton.navigable = false;
}

// A full-screen dimmed panel with a box and its title.
SceneObject& endPanel(eng::Scene& s, const char* name, const char* title, glm::vec4 tint,
                      float height = 460) {
    auto& p = panel(s, name, nullptr, at(0.5f, 0.5f, 0, 0, 1280, 720), {0, 0, 0, 0.55f});
    panel(s, std::string(name) + "Box", &p, at(0.5f, 0.5f, 0, 0, 560, height), tint);
    text(s, std::string(name) + "Title", &p, at(0.5f, 0.5f, 0, 60 - height * 0.5f, 520, 70), title, 52);
    return p;
}

// The pause's settings, opened by its "*" button; the game waits while they show.
void buildPauseSettings(eng::Scene& s, GameMaster& gm, SceneObject& pause, Hud& h) {
    auto& settings = panel(s, "SettingsPanel", &pause, at(0.5f, 0.5f, 0, 0, 560, 460),
                           {0.08f, 0.1f, 0.14f, 1.0f}); // hides the pause's buttons
    h.settings = &settings;
    text(s, "SettingsTitle", &settings, at(0.5f, 0.5f, 0, -170, 520, 60), "Settings", 44);
    text(s, "SettingsHint", &settings, at(0.5f, 0.5f, 0, -122, 520, 30), "The game waits while you are here.",
         20);
    pauseSettings(s, settings, gm);
    displaySettings(s, settings, at(0.5f, 0.5f, 215, 115, 110, 54), at(0.5f, 0.5f, 0, 0, 560, 460));
    GameMaster* g = &gm;
    SceneObject* sp = &settings;
    button(s, "SettingsBackButton", &settings, at(0.5f, 0.5f, 0, 185, 300, 56), "Back", "SettingBackClicked",
           [g, sp] {
               g->SettingBackClicked();
               sp->setActive(false);
           })
        .back = true;
    // Last, so its screen lies over the whole box.
    controlsSettings(s, settings, at(0.5f, 0.5f, -215, 115, 110, 54));
    eng::Button& open = *s.findObject("SettingsButton")->getComponent<eng::Button>();
    open.onClick = [g, sp] {
        g->SettingClicked();
        sp->setActive(true);
    };
    settings.setActive(false);
}

void buildPausePanel(eng::Scene& s, GameMaster& gm, Hud& h) {
    auto& pause = endPanel(s, data::panel::Pause, "Paused", {0.1f, 0.14f, 0.2f, 0.95f});
    h.pause = &pause;
    // The balance with its coin, as on the HUD.
    image(s, "PauseCoinIcon", &pause, at(0.5f, 0.5f, -24, -105, 34, 34), "coin", {1, 0.8f, 0.1f, 1});
    h.pauseCoins =
        &text(s, "PauseCoinsText", &pause, at(0.5f, 0.5f, 60, -105, 120, 40), "", 30, {1, 0.85f, 0.3f, 1});
    h.pauseCoins->align = eng::TextAlign::Left;
    auto& resume = gmButton(s, gm, "ResumeButton", &pause, at(0.5f, 0.5f, 0, -35, 360, 64), "Resume",
                            "Resume", &GameMaster::Resume);
    resume.back = resume.pauses = true;
    gmButton(s, gm, "PauseRestartButton", &pause, at(0.5f, 0.5f, 0, 40, 360, 64), "Restart", "Restart",
             &GameMaster::Restart);
    gmButton(s, gm, "PauseMenuButton", &pause, at(0.5f, 0.5f, 0, 115, 360, 64), "Main Menu", "MenuBack",
             &GameMaster::MenuBack);
    gmButton(s, gm, "SettingsButton", &pause, at(0.5f, 0.5f, 230, -170, 64, 64), "*", "SettingClicked",
             &GameMaster::SettingClicked);
    buildPauseSettings(s, gm, pause, h);
}

void buildGameOverPanel(eng::Scene& s, GameMaster& gm, Hud& h) {
    auto& over = endPanel(s, data::panel::GameOver, "Game Over", {0.35f, 0.08f, 0.06f, 0.95f});
    h.gameOver = &over;
    // Why the attempt ended, written by the controller as the panel comes up.
    gm.gameOverText = text(s, "GameOverHint", &over, at(0.5f, 0.5f, 0, -95, 520, 40), "", 26);
    gmButton(s, gm, "GameOverRestartButton", &over, at(0.5f, 0.5f, 0, 10, 360, 64), "Try Again", "Restart",
             &GameMaster::Restart);
    gmButton(s, gm, "GameOverMenuButton", &over, at(0.5f, 0.5f, 0, 90, 360, 64), "Main Menu", "MenuBack",
             &GameMaster::MenuBack);
}

// The result lines (the guide writes them) stand between the title and the buttons.
void buildLevelCompletePanel(eng::Scene& s, GameMaster& gm, Hud& h) {
    auto& done = endPanel(s, data::panel::LevelComplete, "Level Complete", {0.08f, 0.3f, 0.12f, 0.95f}, 480);
    h.levelComplete = &done;
    gmButton(s, gm, "NextButton", &done, at(0.5f, 0.5f, 0, 3, 360, 56), "Next Level", "Next",
             &GameMaster::Next);
    gmButton(s, gm, "CompleteRestartButton", &done, at(0.5f, 0.5f, -95, 123, 170, 56), "Restart", "Restart",
             &GameMaster::Restart);
    gmButton(s, gm, "CompleteMenuButton", &done, at(0.5f, 0.5f, 95, 123, 170, 56), "Main Menu", "MenuBack",
             &GameMaster::MenuBack);
    gmButton(s, gm, "RateButton", &done, at(0.5f, 0.5f, 0, 180, 360, 44), "Rate Us", "RateUS",
             &GameMaster::RateUS);
    keepDriving(s, done, gm);
}

// Over everything: the water's splash and the loading cover.
void buildOverlays(eng::Scene& s, Hud& h) {
    h.splash = &image(s, "WaterSplashImage", nullptr, at(0.5f, 0.5f, 0, 0, 1280, 720), "splash",
                      {0.3f, 0.55f, 0.9f, 0.45f});
    auto& loading =
        panel(s, "LoadingSplash", nullptr, at(0.5f, 0.5f, 0, 0, 1280, 720), {0.06f, 0.08f, 0.1f, 0.96f});
    h.loading = &loading;
    text(s, "LoadingText", &loading, at(0.5f, 0.5f, 0, 0, 600, 80), "Loading...", 48);
}

Hud buildHud(eng::Scene& s, GameMaster& gm) {
    Hud h{};
    buildPlayHud(s, gm, h);
    buildPausePanel(s, gm, h);
    buildGameOverPanel(s, gm, h);
    buildLevelCompletePanel(s, gm, h);
    buildOverlays(s, h);
    for (SceneObject* p : {h.pause, h.gameOver, h.levelComplete})
        p->setActive(false);
    return h;
}

// A gate: two posts and a band between them, across the track, on a child of its own (`name`) so
// that its looks can be hidden without what rides on the parent.
SceneObject& gate(eng::Scene& s, SceneObject& parent, const std::string& name, glm::vec4 color,
                  const std::string& shader, float width) {
    auto& looks = s.createObject(name, &parent);
    // Tall posts on dark feet, and a deep banner between their tops framed in dark trim, so the gate
    // stands out as a gate from a hundred metres down the road.
    auto post = eng::Mesh::box({0.5f, 5.6f, 0.5f});
    auto foot = eng::Mesh::box({0.8f, 0.6f, 0.8f});
    auto mat = material("gate", "lit", color);
    auto dark = material("gate trim", "lit", {0.08f, 0.08f, 0.09f, 1});
    for (float side : {-1.0f, 1.0f}) {
        meshObject(s, side < 0 ? "Post L" : "Post R", &looks, post, mat, {side * width * 0.5f, 2.8f, 0});
        meshObject(s, side < 0 ? "Foot L" : "Foot R", &looks, foot, dark, {side * width * 0.5f, 0.3f, 0});
    }
    auto frame = eng::Mesh::box({width + 0.5f, 0.16f, 0.16f});
    for (float y : {4.1f, 5.62f})
        meshObject(s, y < 5.0f ? "Banner Foot" : "Banner Top", &looks, frame, dark, {0, y, 0});
    auto bandMat = material("band", shader, color);
    bandMat->markerPattern = eng::MarkerPattern::Stripes;
    auto& band = meshObject(s, "Band", &looks, eng::Mesh::box({width, 1.4f, 0.1f}), bandMat, {0, 4.86f, 0});
    band.addComponent<ChangeOffsetsCheckPoints>();
    return looks;
}

// Facing along the route at waypoint i.
glm::quat alongRoute(const Track& t, int i) {
    return yawRotation(glm::degrees(std::atan2(t.direction(i).x, t.direction(i).z)));
}

// The chase camera, with the scene's ear, over the start of the route.
void buildCamera(eng::Scene& s, const SpawnPoint& start) {
    auto& cam = s.createObject("Main Camera");
    cam.tag = "ViewCamera";
    auto& camera = cam.addComponent<eng::Camera>();
    camera.farClip = 1200.0f;
    camera.nearClip = 0.3f;
    cam.addComponent<SceneLight>().fromLevel = true;
    cam.addComponent<eng::VehicleCamera>().viewKey = std::string(keys::CameraView);
    cam.addComponent<eng::AudioListener>();
    // Behind and above where the level starts, looking along it, for the first frames before the
    // chase camera takes over.
    cam.transform().setPosition(start.position + yawRotation(start.yaw) * glm::vec3(0, 8, -12));
    cam.transform().setRotation(yawRotation(start.yaw));
}

// The route, at the origin without rotation or scale, so local and world positions agree.
eng::WaypointContainer& buildRoute(eng::Scene& s, const Track& t) {
    auto& routeObj = s.createObject("Route");
    auto& route = routeObj.addComponent<eng::WaypointContainer>();
    for (int i = 0; i < t.count(); ++i) {
        auto& w = s.createObject("Waypoint " + std::to_string(i), &routeObj);
        w.transform().setLocalPosition(t.waypoints[i]);
        w.transform().setLocalRotation(alongRoute(t, i));
        route.waypoints.push_back(&w);
    }
    return route;
}

std::vector<eng::Ref<SceneObject>> buildSpawnPoints(eng::Scene& s, const Track& t, DrivingKind kind,
                                                    int level) {
    auto& spawnRoot = s.createObject("SpawnPoints");
    std::vector<eng::Ref<SceneObject>> spawns;
    int k = 0;
    for (const SpawnPoint& sp : spawnLayout(t, kind, level)) {
        auto& o = s.createObject("Spawn " + std::to_string(k++), &spawnRoot);
        o.transform().setPosition(sp.position);
        o.transform().setRotation(yawRotation(sp.yaw));
        spawns.push_back(&o);
    }
    return spawns;
}

// Scenery switched on by the controller in driving scenes (the plants stand with the ground, for
// the free drive too).
SceneObject& buildScenery(eng::Scene& s) {
    auto& env = s.createObject("EnvGameplay");
    env.setActive(false);
    return env;
}

// The checkpoint, the destination, and the spawner whose trigger rides on the checkpoint: a
// destination meets it when the checkpoint has been led to the level's end.
Destination& buildCheckpointAndGoal(eng::Scene& s, const Track& t, eng::WaypointContainer& route,
                                    Controller& c, std::vector<eng::Ref<SceneObject>> spawns) {
    auto& cp = s.createObject(kCheckpointObject);
    auto& checkpoint = cp.addComponent<ChekpointHandler>();
    checkpoint.container = &route;
    checkpoint.timeset = &c.timer;
    checkpoint.scoreAnim = c.hud.coinPulse;
    // The gate counts a vehicle between its posts or within the fair margin outside either.
    checkpoint.postOffset = t.settings.trackHalfWidth;
    trigger(cp, {2 * (checkpoint.postOffset + checkpoint.fairMargin), 5.0f, 6.0f}).center = {0, 2.5f, 0};
    auto& chime = cp.addComponent<eng::AudioSource>();
    chime.clip = "chime";
    SceneObject& checkpointGate =
        gate(s, cp, "CheckpointGate", {1.0f, 0.75f, 0.1f, 1}, "marker", 2 * t.settings.trackHalfWidth);

    auto& dest = s.createObject(kDestinationObject);
    dest.tag = "Destination";
    auto& destination = dest.addComponent<Destination>();
    destination.CheckpointLooks = checkpointGate;
    trigger(dest, {8.0f, 5.0f, 8.0f}).center = {0, 2.5f, 0};
    gate(s, dest, "DestinationGate", {0.2f, 0.85f, 0.3f, 1}, "marker", 6.0f);

    auto& spawnerObj = s.createObject("VehicleSpawner", &cp);
    auto& spawner = spawnerObj.addComponent<VehicleSpawner>();
    auto& spawnerBody = spawnerObj.addComponent<eng::Rigidbody>();
    spawnerBody.setKinematic(true);
    spawnerBody.useGravity = false;
    trigger(spawnerObj, {8.0f, 5.0f, 8.0f}).center = {0, 2.5f, 0};
    for (int i = 0; i < data::vehicleCount(); ++i)
        spawner.selectableVehicles.push_back(garageVehicle(s.engine(), i));
    spawner.Spawnpoints = std::move(spawns);
    spawner.Destination = &dest;
    spawner.chekPoint = &cp;

    // Back on the route: the key, the on-screen button beside the pause button, and a fall out of
    // the world.
    auto& reset = c.gm.object().addComponent<ResetToCheckpoint>();
    reset.checkpoint = &checkpoint;
    reset.spawner = &spawner;
    reset.gameMaster = &c.gm;
    ResetToCheckpoint* r = &reset;
    button(s, "ResetButton", c.hud.gamePlay, at(1.0f, 0.0f, -150, 50, 80, 80), "R", "ResetVehicle", [r] {
        r->ResetVehicle();
    }).navigable = false; // R does it from the keys
    return destination;
}

// Route markers: arrows beside the track, hidden at the finish.
SceneObject& buildRouteMarkers(eng::Scene& s, const Track& t) {
    auto& markers = s.createObject("RouteMarkers");
    auto arrowMesh = eng::Mesh::box({0.2f, 1.0f, 2.4f});
    auto arrowMat = material("arrows", "marker", {1.0f, 0.55f, 0.1f, 1});
    arrowMat->declareSlot("BaseTexture");
    for (int i = 0; i < t.count(); i += 2) {
        for (float side : {-1.0f, 1.0f}) {
            glm::vec3 p = t.beside(i, side * (t.settings.trackHalfWidth + 1.0f), 0.6f);
            auto& a = meshObject(s, "Arrow " + std::to_string(i), &markers, arrowMesh, arrowMat);
            a.addComponent<ChangeOffsetSideArrows>();
            a.transform().setPosition(p);
            a.transform().setRotation(alongRoute(t, i));
        }
    }
    return markers;
}

// Water beside the track: each lake ends the attempt of a vehicle that drives in.
// The lakes that the level's look fills; the others stay dry hollows.
void buildLakes(eng::Scene& s, const Track& t, const data::LevelLook& look) {
    auto waterMat = material("water", "water", {0.2f, 0.45f, 0.7f, 0.85f});
    waterMat->declareSlot("_ReflectionTex");
    waterMat->group = eng::DrawGroup::Water;
    for (std::size_t i = 0; i < t.lakes.size(); ++i) {
        if (i < 32 && !(look.lakes & (1u << i))) continue;
        const Lake& lake = t.lakes[i];
        auto& w = s.createObject("Lake " + std::to_string(i));
        w.tag = "water";
        w.transform().setPosition(lake.centre);
        trigger(w, {lake.radius * 1.8f, 3.0f, lake.radius * 1.8f}).center = {0, -1.0f, 0};
        auto& surface = meshObject(s, "Water Surface", &w,
                                   eng::Mesh::quad({lake.radius * 2.4f, lake.radius * 2.4f}), waterMat);
        surface.layer = kWaterLayer;
        surface.addComponent<MirrorReflection>();
    }
    // Fords: shallow water across the road, tagged apart from the lakes so that it splashes, slows
    // (its bed is mud) and washes the mud off the wheels that go through, but ends nothing.
    for (std::size_t i = 0; i < t.fords.size(); ++i) {
        const Ford& f = t.fords[i];
        auto& w = s.createObject("Ford " + std::to_string(i));
        w.tag = "ford";
        w.transform().setPosition(f.centre);
        w.transform().setRotation(yawRotation(glm::degrees(std::atan2(f.along.x, f.along.y))));
        trigger(w, {f.halfWidth * 2.0f, 1.2f, f.halfLength * 2.0f}).center = {0, -0.2f, 0};
        auto& water = w.addComponent<FordWater>();
        water.halfWidth = f.halfWidth;
        water.halfLength = f.halfLength;
        meshObject(s, "Ford Surface", &w, eng::Mesh::quad({f.halfWidth * 2.0f + 4.0f, f.halfLength * 2.0f}),
                   waterMat)
            .layer = kWaterLayer;
    }
}

// A closed ring standing upright in the XY plane around its centre, for the car to drive through.
eng::MeshPtr ringMesh(float radius, float tube, int segments, int sides) {
    auto m = std::make_shared<eng::Mesh>();
    m->name = "ring";
    const float twoPi = 6.2831853f;
    for (int i = 0; i <= segments; ++i) {
        const float a = twoPi * float(i) / float(segments);
        const glm::vec3 out(std::cos(a), std::sin(a), 0.0f);
        for (int j = 0; j <= sides; ++j) {
            const float b = twoPi * float(j) / float(sides);
            const glm::vec3 n = out * std::cos(b) + glm::vec3(0, 0, std::sin(b));
            m->vertices.push_back(
                {out * radius + n * tube, n, {float(i) / segments, float(j) / sides}, glm::vec4(1)});
        }
    }
    // Wound counter-clockwise about the outward normal, as every mesh here.
    for (int i = 0; i < segments; ++i)
        for (int j = 0; j < sides; ++j) {
            const unsigned a = unsigned(i * (sides + 1) + j), b = a + unsigned(sides + 1);
            m->indices.insert(m->indices.end(), {a, b, b + 1, a, b + 1, a + 1});
        }
    return m;
}

// Scoring chains: markers that hop along stretches of the route.
void buildScoreChains(eng::Scene& s, const Track& t, Controller& c) {
    for (int k = 0; k < 3; ++k) {
        auto& chainObj = s.createObject("ScoreChain " + std::to_string(k));
        auto& chain = chainObj.addComponent<WaypointSystem>();
        trigger(chainObj, {6.0f, 5.0f, 3.0f}).center = {0, 2.5f, 0};
        chainObj.addComponent<eng::AudioSource>().clip = "chime";
        chain.anim = &chainObj.addComponent<eng::Animation>();
        chain.scoreAnimation = c.hud.coinPulse;
        chain.addScore = &c.score;
        int base = 8 + k * t.count() / 3;
        for (int j = 0; j < 4; ++j) {
            // Points stand on their own: the marker hops between them.
            auto& p = s.createObject("Chain " + std::to_string(k) + " Point " + std::to_string(j));
            p.transform().setPosition(t.before(base + 3 * j, 12.0f, 0.0f));
            chain.wayPoints.push_back(&p);
        }
        // A whole, solid ring facing along its stretch of road (the chain itself only moves, so its
        // trigger stays as it was).
        auto& ring = meshObject(s, "Ring", &chainObj, ringMesh(2.6f, 0.28f, 40, 10),
                                material("ring", "lit", {0.3f, 0.8f, 1, 1}), {0, 2.9f, 0});
        ring.transform().setRotation(alongRoute(t, base));
    }
}

// The arrow of the level that shows one, at its first waypoint, pointing along the route; the
// checkpoint shows it when that level starts.
void buildClimbArrow(eng::Scene& s, const Track& t, DrivingKind kind) {
    int arrowAt = 0;
    for (const data::Level& l : data::levels())
        if (l.kind == kind && l.showsArrow) arrowAt = l.firstWaypoint;
    auto& arrowRoot = s.createObject(data::object::ClimbArrow);
    arrowRoot.transform().setPosition(t.waypoints[arrowAt] + glm::vec3(0, 3.5f, 0));
    glm::vec3 d = t.direction(arrowAt);
    arrowRoot.transform().setRotation(yawRotation(glm::degrees(std::atan2(d.x, d.z))));
    auto& arrow = meshObject(s, "Arrow", &arrowRoot, eng::Mesh::box({0.6f, 0.6f, 5.0f}),
                             material("level arrow", "marker", {1, 0.2f, 0.2f, 1}), {0, 0, 4.0f});
    arrow.setActive(false);
}

// The guide on the play panel: speed and gear, the checkpoint count, time driven beside the limit,
// the map and the arrow to the next checkpoint; and the result lines on the complete panel.
void buildGuide(eng::Scene& s, const Track& t, const data::LevelLook& look, Controller& c,
                SceneObject& destination) {
    SceneObject& play = *c.gm.GamePlayPanel;
    const glm::vec4 shade{0.05f, 0.07f, 0.09f, 0.78f}, soft{0.8f, 0.85f, 0.9f, 1};
    auto& guide = s.createObject("HudGuide").addComponent<HudGuide>();
    guide.gameMaster = &c.gm;
    guide.countdown = &c.timer;
    guide.checkpoint = s.engine().first<ChekpointHandler>();
    guide.destination = &destination;
    if (SceneObject* countdown = s.findObject("TimerText"))
        guide.timeLeftText = countdown->getComponent<eng::Text>();

    // The checkpoint count is one of the large figures, under the time driven; the message of a
    // missed checkpoint goes under the guide arrow.
    panel(s, "GuideBack", &play, at(0.5f, 0.0f, 0, 127, 400, 66), shade);
    text(s, "TimeDrivenLabel", &play, at(0.5f, 0.0f, -150, 108, 96, 20), "Time / limit", 14, soft);
    guide.timeText = &text(s, "TimeDrivenText", &play, at(0.5f, 0.0f, 30, 108, 240, 28), "", 24);
    guide.checkpointText = &text(s, "CheckpointText", &play, at(0.5f, 0.0f, 0, 142, 380, 36), "", 34);
    guide.missedText = &text(s, "MissedCheckpointText", &play, at(0.5f, 0.0f, 0, 286, 560, 30),
                             "Checkpoint missed: press R to go back", 24, {1.0f, 0.45f, 0.3f, 1.0f});
    guide.missedPadText = &text(s, "MissedCheckpointPadText", &play, at(0.5f, 0.0f, 0, 314, 560, 24),
                                "or Y on a gamepad", 18, {1.0f, 0.45f, 0.3f, 1.0f});
    guide.missedText->object().setActive(false);
    guide.missedPadText->object().setActive(false);
    if (auto* finish = destination.getComponent<Destination>())
        finish->missingText = &text(s, "MissingCheckpointsText", &play, at(0.5f, 0.0f, 0, 250, 420, 30), "",
                                    24, {1.0f, 0.45f, 0.3f, 1.0f});

    speedometer(s, &play);

    // The map: the ground from above in cells, lakes blue, the road darker, snow white.
    const float size = t.cell * float(t.grid - 1);
    guide.mapOrigin = {t.origin, t.origin}; // +Z is up the picture
    guide.mapSize = size;
    panel(s, "MinimapBack", &play, at(1.0f, 0.0f, -115, 205, 208, 208), shade);
    auto& mapObj = s.createObject("Minimap", &play);
    auto& map = mapObj.addComponent<eng::Canvas>();
    map.rect = at(1.0f, 0.0f, -115, 205, 200, 200);
    const int cells = 40;
    map.cellsWide = map.cellsHigh = cells;
    const float range = std::max(t.maxHeight - t.minHeight, 1.0f);
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            float x = t.origin + (i + 0.5f) * size / cells, z = t.origin + size - (j + 0.5f) * size / cells;
            float y = t.heightAt(x, z), h = (y - t.minHeight) / range;
            glm::vec3 col = glm::mix(glm::vec3(0.22f, 0.36f, 0.16f), glm::vec3(0.55f, 0.5f, 0.38f), h);
            col *= glm::vec3(look.groundTint.r, look.groundTint.g, look.groundTint.b);
            if (y > look.snowLine) col = {0.9f, 0.92f, 0.95f};
            for (std::size_t k = 0; k < t.lakes.size(); ++k)
                if ((k >= 32 || (look.lakes & (1u << k))) &&
                    glm::length(glm::vec2(x - t.lakes[k].centre.x, z - t.lakes[k].centre.z)) <
                        t.lakes[k].radius)
                    col = {0.2f, 0.45f, 0.75f};
            map.cells.push_back(glm::vec4(col, 0.92f));
        }
    guide.minimap = &map;
    guide.route = t.waypoints;

    // The arrow to the next checkpoint, at the top in the middle under the checkpoint count, on a
    // panel of the HUD's own; it turns the way the gate lies from the camera's heading.
    auto& arrow = panel(s, "GuideArrow", &play, at(0.5f, 0.0f, 0, 196, 72, 72), shade);
    auto& picture = s.createObject("GuideArrowPicture", &arrow).addComponent<eng::Canvas>();
    picture.rect = at(0.5f, 0.0f, 0, 196, 72, 72);
    guide.arrow = &arrow;
    guide.arrowPicture = &picture;
    auto& tick = guide.object().addComponent<eng::AudioSource>();
    tick.clip = "tick";
    guide.tick = &tick;

    SceneObject& done = *c.gm.LevelCompletPanel;
    guide.resultText =
        &text(s, "ResultText", &done, at(0.5f, 0.5f, 0, -128, 520, 34), "", 26, {1, 0.9f, 0.5f, 1});
    guide.newBestText = &text(s, "NewBestText", &done, at(0.5f, 0.5f, 0, -98, 520, 26), "", 22);
    guide.passedText = &text(s, "CheckpointsPassedText", &done, at(0.5f, 0.5f, 0, -72, 520, 26), "", 22);
    guide.earnedText = &text(s, "CoinsEarnedText", &done, at(0.5f, 0.5f, 0, -46, 520, 26), "", 22);
    // Below the buttons, written by the ghost of a run raced from the board.
    guide.ghostText =
        &text(s, "GhostResultText", &done, at(0.5f, 0.5f, 0, 218, 440, 26), "", 22, {0.7f, 0.9f, 1, 1});
}

// 3, 2, 1, go over the level before its clock starts, a beep each.
void buildStartLights(eng::Scene& s, Controller& c) {
    SceneObject& gmObj = c.gm.object();
    auto& lights = gmObj.addComponent<StartLights>();
    lights.gameMaster = &c.gm;
    lights.text = &text(s, "StartLightsText", c.hud.gamePlay, at(0.5f, 0.5f, 0, -120, 400, 160), "", 120,
                        {1.0f, 0.9f, 0.3f, 1});
    auto& step = s.createObject("StartLightsStep", &gmObj).addComponent<eng::AudioSource>();
    step.clip = "start step";
    lights.stepSound = &step;
    auto& go = s.createObject("StartLightsGo", &gmObj).addComponent<eng::AudioSource>();
    go.clip = "start go";
    lights.goSound = &go;
}

} // namespace

Controller buildController(eng::Scene& s, const GameManagerAdditions& additions) {
    auto& gmObj = s.createObject(kGameManagerObject);
    auto& gm = gmObj.addComponent<GameMaster>();
    auto& timer = gmObj.addComponent<TimeCounter>();
    // The recorder of every attempt, among others: made before the vehicle, it steps before it.
    if (additions) additions(gmObj);
    auto& music = gmObj.addComponent<eng::AudioSource>();
    music.clip = "music";
    music.loop = true;
    Hud hud = buildHud(s, gm);
    gm.GamePlayPanel = hud.gamePlay;
    gm.PausePanel = hud.pause;
    gm.GameOverPanel = hud.gameOver;
    gm.LevelCompletPanel = hud.levelComplete;
    gm.LoadingSplash = hud.loading;
    gm.TimerTex = hud.clock;
    gm.damageText = hud.damage;
    gm.scoreText = hud.pauseCoins;
    timer.TimerText = hud.countdown;
    // Level numbers outside the route's table drive as the garage drive does.
    const data::Level& garageDrive = *data::findLevel(data::garageDrive());
    timer.Minutes = float(garageDrive.minutes);
    timer.Seconds = float(garageDrive.seconds);

    auto& scoreObj = s.createObject("ScoreManager");
    auto& score = scoreObj.addComponent<ScoreManager>();
    score.scoreText = hud.coins;
    return {gm, timer, score, hud};
}

void buildDrivingScene(eng::Scene& s, DrivingKind kind, const GameManagerAdditions& additions) {
    // The level being played decides the ground and the look; numbers outside the table keep the
    // scene's own.
    const Track& t = groundFor(kind, currentlevel::get());
    const data::Level* level = data::findLevel(currentlevel::get());
    const data::LevelLook look = level ? level->look : data::LevelLook{};
    buildCamera(s, spawnLayout(t, kind,
                               currentlevel::get())[std::size_t(data::entriesOf(currentlevel::get()).spawn)]);
    buildGround(s, t, kind, look);
    eng::WaypointContainer& route = buildRoute(s, t);
    std::vector<eng::Ref<SceneObject>> spawns = buildSpawnPoints(s, t, kind, currentlevel::get());
    Controller controller = buildController(s, additions);
    buildStartLights(s, controller);
    controller.gm.EnvGameplay = &buildScenery(s);
    Destination& destination = buildCheckpointAndGoal(s, t, route, controller, std::move(spawns));
    destination.Checkpoints = &buildRouteMarkers(s, t);
    buildLakes(s, t, look);
    buildScoreChains(s, t, controller);
    buildClimbArrow(s, t, kind);
    buildGuide(s, t, look, controller, destination.object());
}

namespace {

// What the wheels throw that falls back at once (clods, spray): its colour, size in metres, life in
// seconds, scatter and climb.
eng::ParticleSystem& thrown(SceneObject& o, glm::vec4 color, float size, float lifetime, float scatter,
                            float rise) {
    auto& ps = o.addComponent<eng::ParticleSystem>();
    ps.color = color;
    ps.size = size;
    ps.lifetime = lifetime;
    ps.scatter = scatter;
    ps.rise = rise;
    ps.gravity = 9.0f;
    return ps;
}

// A drivable vehicle of the garage's list with its looks and the water components.
SceneObject& buildDrivingVehicle(eng::Scene& s, int index) {
    const data::Vehicle& vehicle = data::vehicle(index);
    const eng::VehicleDef& def = vehicle.tuning;
    const data::VehicleLook& look = vehicle.look;
    SceneObject& root = eng::buildVehicle(s, def);
    // The body is shaped around the wheels where the suspension rests.
    const glm::vec3 front = def.wheelPositions[0], rear = def.wheelPositions[2];
    auto& body = s.createObject("Body", &root);
    // The shell leans, dips and squats with the weight of the vehicle.
    root.addComponent<eng::BodyLean>();
    auto& mud = root.addComponent<VehicleMud>();
    mud.soiled = buildVehicleBody(s, body, look,
                                  {front.y, def.wheelRadius, front.z, rear.z, 2.0f * std::abs(front.x)});
    auto wheels = wheelMesh(def.wheelRadius, 0.32f, look.tyre);
    auto tyre = material("tyre", "lit", {1, 1, 1, 1});
    tyre->group = eng::DrawGroup::Vehicle;
    mud.soiled.push_back(tyre);
    for (const char* w : {"WheelFL", "WheelFR", "WheelRL", "WheelRR"})
        if (SceneObject* wheel = root.findChild(w)) {
            drawMesh(*wheel, wheels, tyre);
            mud.wheels.push_back(wheel);
        }
    // Dust behind the rear wheels while the vehicle goes fast on the ground, coloured by the ground;
    // clods off mud, spray in water, marks in soft ground.
    auto& dust = root.addComponent<HitGround>();
    auto& spray = root.addComponent<WheelSpray>();
    auto& marks = root.addComponent<TyreMarks>();
    auto& struts = root.addComponent<SpringStruts>();
    auto strut = SpringStruts::strutMesh();
    auto strutPaint = SpringStruts::strutMaterial();
    for (const char* w : {"WheelFL", "WheelFR", "WheelRL", "WheelRR"}) {
        SceneObject* wheel = root.findChild(w);
        if (!wheel) continue;
        auto* probe = wheel->getComponent<eng::WheelProbe>();
        if (probe) marks.wheels.push_back(probe);
        const glm::vec3 hub = wheel->transform().localPosition();
        auto& drawn = s.createObject(std::string("Strut ") + w, &root);
        drawMesh(drawn, strut, strutPaint);
        struts.struts.push_back(
            {wheel, &drawn, hub + glm::vec3(0, def.suspensionRestLength + 0.25f, 0), 0.2f});
        if (w[5] != 'R') continue;
        auto& fx = s.createObject(std::string("Dust ") + w, &root);
        fx.transform().setLocalPosition(hub - glm::vec3(0, def.wheelRadius * 0.8f, 0.3f));
        auto& ps = fx.addComponent<eng::ParticleSystem>();
        dust.dustFx.push_back(&fx);
        auto& clodFx = s.createObject(std::string("Clods ") + w, &root);
        clodFx.transform().setLocalPosition(hub - glm::vec3(0, def.wheelRadius * 0.5f, def.wheelRadius));
        auto& clods = thrown(clodFx, {0.24f, 0.17f, 0.10f, 0.95f}, 0.16f, 0.9f, 0.8f, 0.6f);
        spray.wheels.push_back(probe);
        spray.dust.push_back(&ps);
        spray.clods.push_back(&clods);
    }
    auto& sprayFx = s.createObject("Spray", &root);
    sprayFx.transform().setLocalPosition({0, front.y - def.wheelRadius * 0.6f, 0});
    auto& water = thrown(sprayFx, {0.86f, 0.91f, 0.95f, 0.7f}, 0.45f, 1.0f, 2.5f, 1.2f);
    spray.spray = &water;
    for (eng::WheelProbe* w : root.getComponentsInChildren<eng::WheelProbe>(true))
        dust.wheelCol.push_back(w);
    dust.playerRigid = root.getComponent<eng::Rigidbody>();

    // Where there is water (the driving scenes show a splash overlay), the vehicle reacts to it.
    if (SceneObject* image = s.findObject("WaterSplashImage")) {
        root.addComponent<WaterCollision>();
        auto& splash = root.addComponent<WaterSplash>();
        splash.waterSplashImage = image->getComponent<eng::Image>();
        root.addComponent<eng::AudioSource>().clip = "splash";
    }
    return root;
}

} // namespace

void registerVehicleTemplates(eng::Engine& engine) {
    const auto all = data::vehicles();
    for (int i = 0; i < int(all.size()); ++i)
        engine.resources().add(std::string(data::templates::GarageVehicles) + all[i].garageName,
                               [i](eng::Scene& s) -> SceneObject& { return buildDrivingVehicle(s, i); });
    // The showroom's names, in its own order, for the same vehicles.
    for (int k = 0; k < int(all.size()); ++k) {
        const data::Vehicle& v = data::showroomVehicle(k);
        const int garageIndex = int(&v - all.data());
        engine.resources().add(std::string(data::templates::PlayerVehicles) + v.showroomName,
                               [garageIndex, n = std::string(v.showroomName)](eng::Scene& s) -> SceneObject& {
                                   SceneObject& car = buildDrivingVehicle(s, garageIndex);
                                   car.name = n;
                                   return car;
                               });
    }
}

eng::TemplateRef garageVehicle(eng::Engine& engine, int index) {
    return engine.resources().load(std::string(data::templates::GarageVehicles) +
                                   data::vehicle(index).garageName);
}

} // namespace content

namespace content {

void buildHillScene(eng::Scene& s) {
    const Track& t = track(DrivingKind::Hills);
    auto& cam = s.createObject("Main Camera");
    cam.tag = "ViewCamera";
    cam.addComponent<eng::Camera>().farClip = 1200.0f;
    cam.addComponent<SceneLight>();
    cam.addComponent<eng::VehicleCamera>().viewKey = std::string(keys::CameraView);
    cam.addComponent<eng::AudioListener>();

    buildGround(s, t, DrivingKind::Hills, data::LevelLook{});

    auto& startObj = s.createObject("Start");
    SpawnPoint sp = spawnLayout(t, DrivingKind::Hills)[data::entriesOf(data::garageDrive()).spawn];
    startObj.transform().setPosition(sp.position);
    startObj.transform().setRotation(yawRotation(sp.yaw));
    auto& driveObj = s.createObject("FreeDrive");
    auto& drive = driveObj.addComponent<FreeDrive>();
    drive.start = &startObj;
    drive.object().addComponent<FreeDriveReport>();
    auto& music = driveObj.addComponent<eng::AudioSource>();
    music.clip = "music";
    music.loop = true;
    drive.music = music;
    for (std::string_view name : data::showroomNames())
        drive.cars.push_back(
            s.engine().resources().load(data::templates::PlayerVehicles + std::string(name)));

    text(s, "HillTitle", nullptr, at(0.5f, 0.0f, 0, 36, 600, 50), "Free drive", 36);
    speedometer(s, nullptr);
    eng::Engine* e = &s.engine();
    // Escape leaves; the arrows drive.
    auto& menu = button(s, "HillMenuButton", nullptr, at(1.0f, 0.0f, -110, 50, 180, 64), "Menu", "Menu",
                        [e] { e->loadScene(MenuScene); });
    menu.back = true;
    menu.navigable = false;
}

} // namespace content
