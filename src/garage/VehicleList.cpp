#include "garage/VehicleList.h"
#include "data/Names.h"
#include "platform/engine/Engine.h"

VehicleList* VehicleList::Instance(eng::Engine& engine) {
    if (!_instance) _instance = engine.first<VehicleList>();
    return _instance.get();
}

void VehicleList::onCreate() {
    // Sized beforehand, so a failed load leaves a null entry and the later cars keep their index.
    playerCars.assign(names.size(), nullptr);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string path = data::templates::PlayerVehicles + std::string(names[i]);
        playerCars[i] = engine().resources().load(path);
        if (!playerCars[i]) log().warn("VehicleList: no car template at " + path);
    }
}
