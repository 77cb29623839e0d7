#pragma once
#include "platform/core/Component.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Ui.h"

#include <glm/glm.hpp>
#include <string>
#include <vector>

class ChekpointHandler;
class GameMaster;
class TimeCounter;
namespace eng {
class AudioSource;
class VehicleController;
} // namespace eng

// What guides the player while driving (beside the speedometer): which checkpoint is next of how many, the
// time driven beside the limit, a map of the ground with the route, the vehicle, the next checkpoint
// and the destination, and an arrow at the top of the screen towards the next checkpoint when that is
// out of view or far. In the last ten seconds the limit turns red and ticks. When the level is won it keeps
// the time as the level's best if it is one, and says so with the medal the time earns, the
// checkpoints passed and the coins the drive earned.
class HudGuide : public eng::Component {
  public:
    eng::Ref<eng::Text> checkpointText;
    eng::Ref<eng::Text> missedText;    // while a gate is missed: how to go back to it
    eng::Ref<eng::Text> missedPadText; // beside it, for a gamepad
    eng::Ref<eng::Text> timeText;      // driven, beside the limit
    eng::Ref<eng::Text> timeLeftText;  // the countdown's own text, red at the end
    eng::Ref<eng::Canvas> minimap;
    eng::Ref<eng::SceneObject> arrow;   // the arrow's panel, shown while it guides
    eng::Ref<eng::Canvas> arrowPicture; // the arrow drawn on it
    eng::Ref<eng::AudioSource> tick;
    eng::Ref<eng::Text> resultText;  // on the complete panel: the time and the medal
    eng::Ref<eng::Text> newBestText; // on the complete panel: "New best", or the best to beat
    eng::Ref<eng::Text> ghostText;   // on the complete panel: how the time stands against a raced ghost
    eng::Ref<eng::Text> passedText;  // on the complete panel: the checkpoints passed
    eng::Ref<eng::Text> earnedText;  // on the complete panel: the coins earned
    eng::Ref<eng::SceneObject> destination;
    eng::Ref<ChekpointHandler> checkpoint;
    eng::Ref<TimeCounter> countdown;
    eng::Ref<GameMaster> gameMaster;

    // The map: world x and z at the picture's top-left corner and its size in metres.
    glm::vec2 mapOrigin{0.0f};
    float mapSize = 1.0f;
    std::vector<glm::vec3> route; // the scene's waypoints, for the map and the checkpoint count
    float arrowFarther = 60.0f;   // metres: beyond this the arrow shows even with the gate in view
    glm::vec4 limitColor{1.0f, 0.85f, 0.3f, 1.0f};
    glm::vec4 missedColor{1.0f, 0.25f, 0.2f, 1.0f}; // the missed gate's ring on the map

    // The time driven, as the attempt's clock has it (summed as a double: a float's sum of a long
    // drive drifts by tens of milliseconds).
    double elapsed() const { return elapsed_; }
    int elapsedMs() const;
    bool finished() const { return finished_; }
    int checkpointsPassed() const { return passed_; }
    bool arrowShown() const;
    // Where the arrow points: radians from straight up the screen (the camera's heading), clockwise.
    float arrowHeading() const { return arrowHeading_; }
    int ticks() const { return ticks_; }
    int coinsEarned() const; // since the level started, on the coin counter
    bool wasNewBest() const { return newBest_; }

    // Where a world position falls on the map, 0..1 across.
    glm::vec2 toMap(glm::vec3 world) const;

    void onStart() override;
    void onFrame() override;

  private:
    void updateTexts();
    void updateMap(eng::VehicleController* car);
    void updateArrow(eng::VehicleController* car);
    void finish();

    double elapsed_ = 0.0;
    int level_ = 0;
    int first_ = 0;
    int total_ = 0;
    int passed_ = 0;
    int coinsAtStart_ = 0;
    int lastPoint_ = -1;
    int lastTickSecond_ = -1;
    int ticks_ = 0;
    bool finished_ = false;
    bool newBest_ = false;
    bool seen_ = true; // some frame is drawn
    std::size_t routeLine_ = 0;
    float arrowHeading_ = 0.0f;
};
