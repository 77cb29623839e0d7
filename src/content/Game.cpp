#include "content/DrivingScene.h"
#include "content/Scenes.h"
#include "content/UiBuild.h"
#include "content/VehicleLooks.h"
#include "garage/VehicleList.h"

#include <array>

namespace content {

namespace {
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
    engine.addScene(GamePlayScene, [](eng::Scene& s) { buildDrivingScene(s, DrivingKind::Hills); });
    engine.addScene(ChallengeScene, [](eng::Scene& s) { buildDrivingScene(s, DrivingKind::Mountains); });
    engine.addScene(ShowroomScene, buildShowroom);
    engine.addScene(MenuScene, buildMenuHub);
    engine.addScene(HillScene, buildHillScene);
    registerVehicleTemplates(engine);
    registerShowroomCars(engine); // fills in only what is not registered yet
}

} // namespace content
