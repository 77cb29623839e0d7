#pragma once
#include "data/VehicleCatalogue.h"
#include "platform/core/Component.h"
#include "platform/core/Resources.h"

#include <string_view>
#include <vector>

// The showroom's car templates, loaded by name from "PlayerVehicles/" when the component is created.
class VehicleList : public eng::Component {
  public:
    enum Vehicle_List { Lincolin = 0, RangeRover = 1, Navigator = 2, Hummer = 3, Prado = 4 };
    // The template names, in the showroom's order.
    static inline const std::vector<std::string_view> names = data::showroomNames();

    // Entry i is the template named after value i; null where the resource is missing.
    std::vector<eng::TemplateRef> playerCars;

    // The cached instance, looked up again in the loaded scene once it is gone.
    static VehicleList* Instance(eng::Engine& engine);

    void onCreate() override;

  private:
    static inline eng::Ref<VehicleList> _instance;
};
