#pragma once
#include "content/Track.h"
#include "platform/core/Component.h"
#include "platform/render/Mesh.h"
#include "platform/vehicle/WheelProbe.h"

#include <deque>
#include <functional>
#include <glm/glm.hpp>
#include <vector>

// The marks a vehicle's tyres leave in soft ground (grass, mud, snow), fading over a while: one
// mesh in the world for all its wheels, so they cost one draw. For the eye only.
namespace content {

class TyreMarks : public eng::Component {
  public:
    std::vector<eng::Ref<eng::WheelProbe>> wheels;
    // The ground under a point; unset, it is read from the scene's terrain when the vehicle starts.
    std::function<Surface(glm::vec3)> surfaceAt;
    // The height the ground is drawn at; unset, the driving scene's terrain mesh (marks lie on it).
    std::function<float(float x, float z)> drawnHeight;
    float width = 0.26f;   // metres
    float lasting = 40.0f; // seconds of game time a mark takes to fade away
    static constexpr std::size_t kMostSegments = 700;

    std::size_t segments() const { return segments_.size(); }
    // The object that draws them (made when the vehicle starts).
    eng::SceneObject* drawn() const { return drawn_.get(); }

    void onStart() override;
    void onFrame() override;
    void onDestroy() override;

  private:
    struct Segment {
        glm::vec3 from, to, normal;
        glm::vec4 color;
        double made;
    };
    void rebuild(double now);

    std::deque<Segment> segments_;
    std::vector<glm::vec3> last_;
    std::vector<bool> marking_;
    eng::Ref<eng::SceneObject> drawn_;
    eng::MeshPtr mesh_;
    double rebuilt_ = -1.0;
    bool changed_ = false;
};

} // namespace content
