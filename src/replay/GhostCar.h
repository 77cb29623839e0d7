#pragma once
#include "platform/core/Component.h"
#include "replay/Replay.h"

#include <memory>

namespace eng {
class Engine;
class SceneObject;
} // namespace eng

// A see-through vehicle that drives a recorded run of the level beside the player: the level's best
// run from the ReplayLibrary, unless the store's "GhostsOn" holds "False". The run plays in an engine
// of its own, step for step as it was driven, and only its pose is shown here, on a model of meshes
// alone: no collider, no rigid body, no vehicle controller and no tag, so it touches nothing, triggers
// nothing and no lookup of the player's vehicle can find it.
class GhostCar : public eng::Component {
  public:
    static constexpr const char* kGhostsOnKey = "GhostsOn"; // "True" / "False"; absent is on
    float opacity = 0.35f;

    ~GhostCar() override;

    // Starts driving `run`; the library's best run arrives here, tests hand one in.
    void drive(replay::Replay run);
    bool driving() const { return ghost_ != nullptr; }
    // The model shown, once driving.
    eng::SceneObject* model() const { return model_.get(); }

    void onCreate() override;
    void onStart() override;
    void onLateFrame() override;
    void onDisable() override;

  private:
    void stop();

    double levelStart_ = 0.0;
    replay::Replay run_;
    std::unique_ptr<eng::Engine> ghost_;
    std::size_t next_ = 0;
    eng::Ref<eng::SceneObject> model_;
    float lift_ = 0.0f; // from the model's origin (wheel bottoms) up to a driving vehicle's centre
};
