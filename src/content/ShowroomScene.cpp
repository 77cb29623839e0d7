#include "content/MeshBuild.h"
#include "content/Scenes.h"
#include "content/Stage.h"
#include "content/UiBuild.h"
#include "data/VehicleCatalogue.h"
#include "garage/SelectCar.h"
#include "garage/Showroom.h"
#include "garage/ShowroomHandler.h"
#include "garage/VehicleList.h"
#include "rendering/MirrorReflection.h"

namespace content {

namespace {
const glm::vec4 kNoticeColor{0.12f, 0.05f, 0.04f, 0.92f};
}

// The showroom: one car at a time on the turntable spot, bought with "PlayerCoins", taken to "Hill".
void buildShowroom(eng::Scene& s) {
    auto& camera = stageCamera(s, "ShowroomCamera", {4.5f, 2.2f, -6.5f}, {0, 0.9f, 0});
    camera.object().addComponent<eng::GlareLayer>();
    // A lit platform in a meadow; its polished top shows the car's reflection.
    // The meadow keeps clear of the platform, corners and all, so no grass grows through it.
    const float platform = 7.0f;
    stageFloor(s, "Ground", 80.0f, 0.25f, platform * 0.71f / 0.8f + 0.5f);
    auto base = material("Platform", "lit", {0.32f, 0.33f, 0.36f, 1});
    base->group = eng::DrawGroup::Other;
    meshObject(s, "Platform", nullptr, eng::Mesh::box({platform, 0.25f, platform}), base, {0, -0.125f, 0});
    auto rim = material("Platform Lights", "lamp", {1.0f, 0.92f, 0.7f, 1});
    for (int i = 0; i < 4; ++i) {
        glm::vec3 side =
            i < 2 ? glm::vec3(i ? 3.52f : -3.52f, -0.12f, 0) : glm::vec3(0, -0.12f, i == 3 ? 3.52f : -3.52f);
        glm::vec3 size = i < 2 ? glm::vec3(0.04f, 0.06f, 6.6f) : glm::vec3(6.6f, 0.06f, 0.04f);
        meshObject(s, "Platform Light", nullptr, eng::Mesh::box(size), rim, side);
    }
    auto& floor = meshObject(s, "Floor", nullptr, eng::Mesh::quad({6.8f, 6.8f}),
                             material("Floor", "mirror", {0.55f, 0.56f, 0.6f, 1}), {0, 0.004f, 0});
    floor.getComponent<eng::MeshRenderer>()->commonMaterial()->declareSlot("_ReflectionTex");
    floor.layer = 4; // mirrors leave their own layer out of the reflection
    floor.addComponent<MirrorReflection>();
    auto& spawn = s.createObject("CarSpawn");
    spawn.transform().setEulerAngles({0, 200, 0});

    s.createObject("VehicleList").addComponent<VehicleList>();
    auto& showroom = s.createObject("Showroom").addComponent<Showroom>();
    showroom.spawnTransform = spawn;
    auto& handler = s.createObject("ShowroomHandler").addComponent<ShowroomHandler>();
    handler.vehiclePrices = data::showroomPrices();
    handler.showroomCamera = camera;
    s.createObject("SelectCar").addComponent<SelectCar>();

    text(s, "ShowroomTitle", nullptr, at(0.5f, 0.0f, 0, 50, 500, 60), "Showroom", 44);
    image(s, "CoinIcon", nullptr, at(1.0f, 0.0f, -245, 50, 40, 40), "coin");
    showroom.CoinsText = text(s, "CoinsText", nullptr, at(1.0f, 0.0f, -130, 50, 160, 44), "0", 30);

    button(s, "PreviousCarButton", nullptr, at(0.0f, 0.5f, 90, 0, 90, 90), "<", "negativeCarIndex",
           call(showroom, &Showroom::negativeCarIndex));
    button(s, "NextCarButton", nullptr, at(1.0f, 0.5f, -90, 0, 90, 90), ">", "positiveCarIndex",
           call(showroom, &Showroom::positiveCarIndex));
    button(s, "ShowroomMenuButton", nullptr, at(0.0f, 1.0f, 150, -80, 220, 64), "Menu", "Menu",
           call(handler, &ShowroomHandler::Menu))
        .back = true;

    // The price belongs with the buy button: both show only for a car not owned.
    auto& buy = s.createObject("BuyActions");
    image(s, "PriceCoin", &buy, at(0.5f, 1.0f, -130, -160, 40, 40), "coin");
    handler.priceLabel = text(s, "PriceLabel", &buy, at(0.5f, 1.0f, 0, -160, 200, 44), "", 32);
    button(s, "BuyCarButton", &buy, at(0.5f, 1.0f, 0, -80, 240, 64), "Buy", "BuyVehicle",
           call(handler, &ShowroomHandler::BuyVehicle));
    handler.buyThisVehicle = buy;

    // Driving sits with select, so only an owned car can be taken up the hill.
    auto& owned = s.createObject("OwnedCarActions");
    button(s, "SelectCarButton", &owned, at(0.5f, 1.0f, -130, -80, 220, 64), "Select", "Select",
           call(showroom, &Showroom::Select));
    button(s, "DriveButton", &owned, at(0.5f, 1.0f, 130, -80, 220, 64), "Drive", "GamePlay",
           call(showroom, &Showroom::GamePlay));
    handler.selectButton = owned;

    auto& notice = panel(s, "NotEnoughCoins", nullptr, at(0.5f, 0.5f, 0, -30, 900, 200), kNoticeColor);
    notice.getComponent<eng::Panel>()->modal = true;
    text(s, "NotEnoughText", &notice, at(0.5f, 0.5f, 0, -60, 860, 60), "", 22);
    eng::Ref<eng::SceneObject> noticeRef(notice);
    button(s, "NotEnoughOkButton", &notice, at(0.5f, 0.5f, 0, 20, 160, 50), "OK", "close", [noticeRef] {
        noticeRef->setActive(false);
    }).back = true;
    notice.setActive(false);
    handler.notEnoughCoins = notice;
}

} // namespace content
