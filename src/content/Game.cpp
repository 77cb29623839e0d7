#include "content/Scenes.h"
#include "content/UiBuild.h"
#include "content/VehicleLooks.h"
#include "garage/VehicleList.h"

#include <array>

namespace content {

namespace {
// Stand-in for a scene another part of the game fills in.
void placeholder(eng::Scene& s) { text(s, "Title", nullptr, at(0.5f, 0.5f, 0, 0, 900, 80), s.name(), 48); }

// The showroom lists its cars in another order than the garage's looks: Lincolin, RangeRover,
// Navigator, Hummer, Prado against Lincolin, Navigator, Land Rover, Hummer, Prado.
constexpr std::array<int, 5> kShowroomLook{0, 2, 1, 3, 4};
} // namespace

void registerShowroomCars(eng::Engine& engine) {
    for (std::size_t i = 0; i < VehicleList::names.size(); ++i) {
        const std::string path = "PlayerVehicles/" + std::string(VehicleList::names[i]);
        if (engine.resources().load(path)) continue;
        const int look = kShowroomLook[i];
        const std::string name(VehicleList::names[i]);
        engine.resources().add(path, [look, name](eng::Scene& s) -> eng::SceneObject& {
            auto& car = buildVehicleModel(s, nullptr, look, name);
            // The showroom finds the car it shows by this tag when it swaps cars.
            car.tag = "Player";
            return car;
        });
    }
}

void registerGame(eng::Engine& engine) {
    engine.addScene(SplashScene, buildSplash);
    engine.addScene(MainMenuScene, buildMainMenu);
    engine.addScene(GamePlayScene, placeholder);
    engine.addScene(ChallengeScene, placeholder);
    engine.addScene(ShowroomScene, buildShowroom);
    engine.addScene(MenuScene, buildMenuHub);
    engine.addScene(HillScene, placeholder);
    registerShowroomCars(engine);
}

} // namespace content
