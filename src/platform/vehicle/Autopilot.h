#pragma once
#include "platform/core/Component.h"
#include "platform/input/Input.h"

#include <functional>
#include <glm/glm.hpp>
#include <vector>

namespace eng {

class VehicleController;

// Drives the VehicleController of its object along a route of world positions to a goal: steers
// for a point ahead on the route, slows for bends, steep grades and crests (it reads the ground along
// the route when it is given one), catches a slide, slows off the road and brakes to stop at the goal.
// When stuck it backs off a little and tries again; when it has been on its side or roof for a
// while, or stuck again and again, it puts the vehicle back upright on its route (a last resort,
// logged and counted). Everything follows from the vehicle's state: the same run drives the same.
class Autopilot : public Component {
  public:
    float cruiseSpeed = 16.0f;   // m/s on the straights
    float minSpeed = 4.0f;       // m/s, the slowest it plans to take a bend
    float lateralGrip = 4.5f;    // m/s² of cornering it allows itself
    float braking = 4.0f;        // m/s² it plans to brake with
    float lookAhead = 5.0f;      // m at rest
    float lookAheadTime = 0.55f; // s of travel added to it
    float steepGrade = 0.12f;    // rise per metre above which it slows
    float goalRadius = 3.0f;     // m: within it, the goal is reached
    // How far past the speed that keeps the wheels on the ground it takes a crest: 1 holds them
    // down, more lets the vehicle hop (the ground's fall over its curve, in g).
    float crestLift = 2.0f;
    float roadHalfWidth = 7.0f; // m from the route's line beyond which it is off the road
    float offRoadSpeed = 12.0f; // m/s at most off the road
    float reactionTime = 0.25f; // s it plans for the brakes to bite
    float catchSlide = 9.0f;    // degrees between heading and travel past which it catches the slide

    // The ground's height at a world x, z, read along the route when it is set (before setRoute) so
    // it slows for crests between the route's points; without it, the route's own heights.
    std::function<float(float, float)> groundHeight;

    // Drives from where the vehicle stands, through the route, to the goal.
    void setRoute(std::vector<glm::vec3> route, glm::vec3 goal);
    bool hasRoute() const { return points_.size() >= 2; }
    bool reachedGoal() const { return reached_; }
    float progress() const { return s_; } // m along the route
    float routeLength() const { return cum_.empty() ? 0.0f : cum_.back(); }
    int recoveries() const { return recoveries_; } // times it backed off
    int resets() const { return resets_; }         // times it put the vehicle back upright
    const VehicleAxes& lastInput() const { return input_; }

    void onStart() override;
    void onEnable() override;
    void onDisable() override; // hands the vehicle back to the player
    void onPhysicsStep() override;

  private:
    VehicleController* vehicle();
    glm::vec3 pointAt(float s) const;
    float headingAt(float s) const;
    void track(glm::vec3 p);
    float plannedSpeed(float v) const;
    void planLimits();
    float groundAt(glm::vec3 p) const;
    void resetOnRoute();

    std::vector<glm::vec3> points_;
    std::vector<float> cum_;
    std::vector<float> limits_; // m/s the route allows every kStep metres: its bends and crests
    float s_ = 0.0f;
    float slip_ = 0.0f; // rad between heading and travel at the last step
    int seg_ = 0;
    bool reached_ = false;
    VehicleAxes input_;
    float stuckTime_ = 0.0f;
    float reverseTime_ = 0.0f;
    float flippedTime_ = 0.0f;
    float steerBeforeReverse_ = 0.0f;
    float progressAtLastRecovery_ = -1e9f;
    int recoveriesHere_ = 0;
    int recoveries_ = 0;
    int resets_ = 0;
};

} // namespace eng
