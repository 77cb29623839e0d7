#pragma once
#include "platform/core/Component.h"

#include <optional>
#include <vector>

namespace eng {
class Camera;
class Text;
} // namespace eng

// Ownership, price and purchase of the showroom's shown car, paid from "PlayerCoins".
class ShowroomHandler : public eng::Component {
  public:
    eng::Ref<eng::SceneObject> selectButton;   // shown for an owned car
    eng::Ref<eng::SceneObject> buyThisVehicle; // shown for a car not owned
    eng::Ref<eng::SceneObject> notEnoughCoins; // a notice with a text label among its children
    eng::Ref<eng::Text> priceLabel;
    int playerCoins = 0;
    int carIndex = 0;
    std::vector<int> vehiclePrices; // parallel to the showroom's cars
    eng::Ref<eng::Camera> showroomCamera;

    static ShowroomHandler* Instance(eng::Engine& engine);

    void BuyVehicle();
    void Menu();

    void onCreate() override;
    void onEnable() override;
    void onFrame() override;

  private:
    std::optional<int> price(int index);
    bool followShowroom();

    static inline eng::Ref<ShowroomHandler> _instance;
    int warnedIndex_ = -1;
};
