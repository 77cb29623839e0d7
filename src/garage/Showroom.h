#pragma once
#include "platform/core/Component.h"
#include "platform/core/Resources.h"

#include <vector>

namespace eng {
class Text;
}

// The showroom: one car at a time on the spawn point, cycled with a cool-down; the "PlayerCoins"
// balance; leaving for "Hill" with the shown car, or back to "Menu".
class Showroom : public eng::Component {
  public:
    std::vector<eng::TemplateRef> playerCars; // VehicleList's templates
    int carIndex = 0;
    eng::Ref<eng::SceneObject> spawnTransform;
    eng::Ref<eng::Text> CoinsText;
    eng::Ref<eng::SceneObject> currentCar;
    float coolDownTime = 0.0f; // game seconds since the last car change

    static Showroom* Instance(eng::Engine& engine);

    int playerCoins() const;

    void SpawnCar();
    void positiveCarIndex();
    void negativeCarIndex();
    void Select();
    void GamePlay();

    void onStart() override;
    void onFrame() override;

  private:
    static constexpr float kCoolDown = 0.7f;

    void place();

    static inline eng::Ref<Showroom> _instance;
};
