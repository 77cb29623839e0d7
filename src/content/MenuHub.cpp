#include "audio/MusicManager.h"
#include "content/Scenes.h"
#include "content/Stage.h"
#include "content/UiBuild.h"
#include "content/VehicleLooks.h"
#include "platform/audio/AudioSource.h"

namespace content {

// The free-drive hub: on to the showroom, or back to the main menu. Both loads are immediate.
void buildMenuHub(eng::Scene& s) {
    stageCamera(s, "Main Camera", {4.5f, 2.4f, -6.5f}, {0, 0.8f, 0});
    stageFloor(s, "Ground", 80.0f);
    auto& car = buildVehicleModel(s, nullptr, 3, "HubVehicle");
    car.transform().setEulerAngles({0, 200, 0});

    // The menu's music goes on here, held to the music and sound switches as there.
    auto& music = s.createObject("MusicManager");
    auto& source = music.addComponent<eng::AudioSource>();
    source.clip = "music";
    source.loop = true;
    music.addComponent<MusicManager>();

    eng::Engine& engine = s.engine();
    auto& hub = panel(s, "HubPanel", nullptr, at(0.5f, 0.5f, 0, 0, 1280, 720), {0, 0, 0, 0.25f});
    text(s, "HubTitle", &hub, at(0.5f, 0.0f, 0, 110, 900, 80), "Free Drive", 56);
    text(s, "HubHint", &hub, at(0.5f, 0.0f, 0, 180, 900, 40),
         "Pick a car in the showroom, then take it up the hill.", 26, {0.92f, 0.92f, 0.92f, 1});
    button(s, "ShowroomButton", &hub, at(0.5f, 1.0f, 0, -230, 320, 70), "Showroom", "Showroom",
           [&engine] { engine.loadScene(ShowroomScene); });
    button(s, "MainMenuButton", &hub, at(0.5f, 1.0f, 0, -140, 320, 70), "Main Menu", "MainMenu", [&engine] {
        engine.loadScene(MainMenuScene);
    }).back = true;
}

} // namespace content
