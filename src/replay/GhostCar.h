#pragma once
#include "platform/core/Component.h"
#include "progress/Keys.h"
#include "replay/BoardGhost.h"
#include "replay/Replay.h"

#include <memory>
#include <optional>

namespace eng {
class Engine;
class SceneObject;
} // namespace eng

// A see-through vehicle that drives a recorded run of the level beside the player: a run picked from
// the board to race (see BoardGhost.h), else the level's best run from the ReplayLibrary, or its gold run
// (gold-tinted, slowed to finish on the gold time) when the store's "GoldGhost" holds "True"; none while
// "GhostsOn" holds "False". The run plays in an engine of its own, step for step as it was driven, and only
// its pose is shown here, on a model of meshes alone: no collider, no rigid body, no vehicle controller and
// no tag, so it touches nothing, triggers nothing and no lookup of the player's vehicle can find it.
class GhostCar : public eng::Component {
  public:
    static constexpr std::string_view kGhostsOnKey = keys::GhostsOn;
    enum class Run { Best, Gold };
    Run run = Run::Best; // read when it starts
    float opacity = 0.35f;

    ~GhostCar() override;

    // Starts driving `run`, `pace` seconds of it per second of the level; the library's run arrives
    // here, tests hand one in.
    void drive(replay::Replay run, double pace = 1.0);
    bool driving() const { return ghost_ != nullptr; }
    // Driving, and every frame of the run played: it has crossed its finish.
    bool runOver() const { return ghost_ && next_ >= run_.frames.size(); }
    // The model shown, once driving.
    eng::SceneObject* model() const { return model_.get(); }
    // The board's run it races, when one was picked.
    const std::optional<boardghost::Picked>& raced() const { return raced_; }

    void onCreate() override;
    void onStart() override;
    void onLateFrame() override;
    void onDisable() override;

  private:
    void stop();

    double levelStart_ = 0.0;
    double pace_ = 1.0;
    replay::Replay run_;
    std::unique_ptr<eng::Engine> ghost_;
    std::size_t next_ = 0;
    eng::Ref<eng::SceneObject> model_;
    float lift_ = 0.0f; // from the model's origin (wheel bottoms) up to a driving vehicle's centre
    std::optional<boardghost::Picked> raced_;
    bool told_ = false; // the complete panel has the comparison
};
