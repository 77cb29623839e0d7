#include "platform/vehicle/Autopilot.h"
#include "platform/core/Runtime.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/Angles.h"
#include "platform/vehicle/VehicleController.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace eng {

namespace {

// The ground plane: the result's y holds the world's z.
glm::vec2 flat(glm::vec3 v) {
    return {v.x, v.z};
}

constexpr float kStep = 2.0f;  // m between the points where it reads the route
constexpr float kSpan = 20.0f; // m over which it measures a bend

} // namespace

void Autopilot::setRoute(std::vector<glm::vec3> route, glm::vec3 goal) {
    points_.clear();
    // From where the vehicle stands onto the route.
    if (route.empty() || glm::distance(flat(route.front()), flat(transform().position())) > 1.0f)
        route.insert(route.begin(), transform().position());
    route.push_back(goal);
    for (glm::vec3 p : route)
        if (points_.empty() || glm::distance(flat(points_.back()), flat(p)) > 0.05f) points_.push_back(p);
    cum_.assign(points_.size(), 0.0f);
    for (std::size_t i = 1; i < points_.size(); ++i)
        cum_[i] = cum_[i - 1] + glm::distance(flat(points_[i - 1]), flat(points_[i]));
    s_ = 0.0f;
    slip_ = 0.0f;
    seg_ = 0;
    reached_ = false;
    stuckTime_ = reverseTime_ = flippedTime_ = 0.0f;
    recoveriesHere_ = 0;
    progressAtLastRecovery_ = -1e9f;
    if (points_.size() < 2) reached_ = true; // standing on the goal already
    planLimits();
}

// The height of the ground under a point: the ground's own when it is known, else the route's.
float Autopilot::groundAt(glm::vec3 p) const {
    return groundHeight ? groundHeight(p.x, p.z) : p.y;
}

// What speed each stretch of the route allows, once for the route: a bend no faster than the
// cornering it allows itself; a crest no faster than lets the ground fall away by `crestLift` g
// (the vehicle hops, and lands on its wheels); a steep grade slower.
void Autopilot::planLimits() {
    limits_.clear();
    if (cum_.empty()) return;
    const int n = int(cum_.back() / kStep) + 1;
    std::vector<float> ground(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        ground[std::size_t(i)] = groundAt(pointAt(float(i) * kStep));
    limits_.assign(std::size_t(n), cruiseSpeed);
    for (int i = 0; i < n; ++i) {
        const float s = float(i) * kStep;
        float turn = std::abs(wrapAngle(headingAt(s + 0.5f * kSpan) - headingAt(s - 0.5f * kSpan)));
        float allowed = turn > 1e-3f ? std::sqrt(lateralGrip * kSpan / turn) : cruiseSpeed;
        // Over 4 m each way: how sharply the ground bends over (positive on a crest).
        const int k = 2;
        if (i >= k && i + k < n) {
            float over =
                -(ground[std::size_t(i + k)] - 2.0f * ground[std::size_t(i)] + ground[std::size_t(i - k)]) /
                (float(k) * kStep * float(k) * kStep);
            if (over > 1e-3f) allowed = std::min(allowed, std::sqrt(crestLift * 9.81f / over));
            float grade =
                std::abs(ground[std::size_t(i + k)] - ground[std::size_t(i - k)]) / (2.0f * k * kStep);
            if (grade > steepGrade) allowed *= std::max(0.4f, 1.0f - 2.5f * (grade - steepGrade));
        }
        limits_[std::size_t(i)] = std::clamp(allowed, minSpeed, cruiseSpeed);
    }
}

VehicleController* Autopilot::vehicle() {
    return object().getComponent<VehicleController>();
}

void Autopilot::onStart() {
    if (VehicleController* v = vehicle())
        v->setAutopilotInput({});
    else
        log().warn("Autopilot on '" + name() + "' has no VehicleController to drive");
}

void Autopilot::onEnable() {
    if (!started()) return; // the start step takes the wheel
    // Enabled again later, it hands over the last input it had decided on.
    if (VehicleController* v = vehicle()) v->setAutopilotInput(input_);
}

void Autopilot::onDisable() {
    if (VehicleController* v = vehicle()) v->autopilot = false;
}

glm::vec3 Autopilot::pointAt(float s) const {
    if (points_.empty()) return transform().position();
    if (s <= 0.0f) return points_.front();
    if (s >= cum_.back()) return points_.back();
    // `s` lies strictly inside the route here, so `it` has a point before it. With distances 0, 3,
    // 7 and s = 5, i is 2 and t is 0.5.
    auto it = std::upper_bound(cum_.begin(), cum_.end(), s);
    std::size_t i = std::size_t(it - cum_.begin());
    float len = cum_[i] - cum_[i - 1];
    float t = len > 0.0f ? (s - cum_[i - 1]) / len : 0.0f;
    return glm::mix(points_[i - 1], points_[i], t);
}

float Autopilot::headingAt(float s) const {
    // The direction of a 3 m chord. atan2(x, z) measures it from +z, the same yaw resetOnRoute
    // turns into a rotation about y.
    glm::vec2 d = flat(pointAt(s + 3.0f) - pointAt(s));
    return glm::length(d) > 1e-4f ? std::atan2(d.x, d.y) : 0.0f;
}

// Finds where along the route the vehicle is, looking a few segments around the last place only, so
// a loop that passes near its own start does not confuse it.
void Autopilot::track(glm::vec3 p) {
    auto nearestOn = [&](int from, int to, float& bestS, float& bestD, int& bestSeg) {
        for (int i = std::max(from, 0); i < std::min(to, int(points_.size()) - 1); ++i) {
            glm::vec2 a = flat(points_[i]), b = flat(points_[i + 1]), q = flat(p);
            glm::vec2 ab = b - a;
            float len2 = glm::dot(ab, ab);
            float t = len2 > 0.0f ? std::clamp(glm::dot(q - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
            float d = glm::distance(q, a + ab * t);
            // At a shared corner two segments are equally near; the margin keeps the earlier one.
            if (d < bestD - 1e-4f) {
                bestD = d;
                bestS = cum_[i] + t * (cum_[i + 1] - cum_[i]);
                bestSeg = i;
            }
        }
    };
    float bestS = s_, bestD = std::numeric_limits<float>::max();
    int bestSeg = seg_;
    // Far enough ahead to cover a step of travel on a dense route.
    int window = 4;
    // Doubles the window until it spans 30 m or the whole route.
    while (window < int(points_.size()) &&
           cum_[std::min(seg_ + window, int(points_.size()) - 1)] - cum_[seg_] < 30.0f)
        window *= 2;
    nearestOn(seg_ - 1, seg_ + window, bestS, bestD, bestSeg);
    // Starts from the best distance so far, so it can only replace the match with a closer one.
    if (bestD > 40.0f) nearestOn(0, int(points_.size()), bestS, bestD, bestSeg); // lost: look everywhere
    s_ = bestS;
    seg_ = bestSeg;
}

float Autopilot::plannedSpeed(float v) const {
    float want = cruiseSpeed;
    float total = cum_.back();
    // Each limit ahead, with the distance left to slow down for it.
    // The brakes take a moment to bite: that much of the way ahead is gone before they do.
    const float late = reactionTime * v;
    float horizon = v * v / (2.0f * braking) + late + 25.0f;
    if (!limits_.empty())
        for (float d = 0.0f; d < horizon && s_ + d < total; d += kStep) {
            std::size_t i = std::min(std::size_t((s_ + d) / kStep), limits_.size() - 1);
            const float room = std::max(d - late, 0.0f);
            want = std::min(want, std::sqrt(limits_[i] * limits_[i] + 2.0f * braking * room));
        }
    // Stop at the goal.
    float left = std::max(total - s_ - 0.5f * goalRadius, 0.0f);
    want = std::min(want, std::sqrt(2.0f * braking * left) + 0.5f);
    return want;
}

void Autopilot::onPhysicsStep() {
    VehicleController* car = vehicle();
    if (!car) return;
    if (!hasRoute()) {
        if (reached_) car->setAutopilotInput(VehicleAxes{0.0f, 0.0f, 1.0f, false});
        return;
    }
    Rigidbody* rb = car->body();
    if (!rb || rb->isKinematic() || car->held) return; // paused or held at the start: nothing to decide
    float dt = time().fixedDeltaTime;
    Transform& t = transform();
    glm::vec3 p = t.position();
    float v = car->forwardSpeed();
    track(p);

    if (reached_ ||
        (glm::distance(flat(p), flat(points_.back())) < goalRadius && cum_.back() - s_ < 2.0f * goalRadius)) {
        reached_ = true;
        input_ = VehicleAxes{0.0f, 0.0f, 1.0f, false};
        car->setAutopilotInput(input_);
        return;
    }

    // Upside down or on its side for a while: put it back on its route.
    flippedTime_ = t.up().y < 0.35f ? flippedTime_ + dt : 0.0f;
    if (flippedTime_ > 2.5f || p.y < pointAt(s_).y - 30.0f) {
        resetOnRoute();
        return;
    }

    // Pure pursuit on a point ahead.
    float ahead = lookAhead + lookAheadTime * std::max(v, 0.0f);
    glm::vec3 target = pointAt(s_ + ahead);
    glm::vec2 fwd = flat(t.forward());
    glm::vec2 to = flat(target - p);
    float steer = 0.0f;
    if (glm::length(fwd) > 1e-3f && glm::length(to) > 1e-3f) {
        fwd = glm::normalize(fwd);
        float dist = glm::length(to);
        to /= dist;
        float alpha =
            std::atan2(fwd.y * to.x - fwd.x * to.y, glm::dot(fwd, to)); // positive: target to the right
        const VehicleDef& def = car->def;
        float wheelbase = std::max(std::abs(def.wheelPositions[0].z - def.wheelPositions[2].z), 1.0f);
        float wheelAngle = std::atan(2.0f * wheelbase * std::sin(alpha) / std::max(dist, 1.0f));
        float maxAngle = glm::radians(car->steerLimit(std::abs(v)));
        steer = std::clamp(wheelAngle / std::max(maxAngle, 1e-3f), -1.0f, 1.0f);
        if (std::abs(alpha) > kPi * 0.5f) steer = alpha > 0.0f ? 1.0f : -1.0f; // facing away: full lock
    }

    float want = plannedSpeed(std::max(v, 0.0f));
    // Off the road: back onto it at a pace the rough ground allows.
    if (glm::distance(flat(p), flat(pointAt(s_))) > roadHalfWidth) want = std::min(want, offRoadSpeed);
    if (std::abs(steer) > 0.8f) want = std::min(want, std::max(minSpeed, 0.6f * want));
    float err = want - v;
    const VehicleDef& def = car->def;
    const float fullBrake = def.mass > 0.0f ? std::max(def.brakeForce / def.mass, 0.1f) : braking;
    VehicleAxes in;
    in.steer = steer;
    // Gentle on the throttle and the brake with the wheel turned, so the tyres keep their grip for
    // the bend.
    if (err > 0.0f)
        in.throttle = std::clamp(0.3f + 0.35f * err, 0.0f, 1.0f - 0.6f * steer * steer);
    else if (err < -0.7f)
        // The pedal the planned slowing takes, and more the further it is behind the plan.
        in.brake = std::clamp(braking / fullBrake - 0.4f * (err + 0.7f), 0.0f, 1.0f - 0.7f * std::abs(steer));
    else
        in.throttle = 0.15f;
    // The tail stepping out: off the pedals and steer into the slide until the car points where it
    // goes again, as a driver catches it.
    glm::vec2 going = flat(rb->velocity());
    if (v > 6.0f && glm::length(going) > 6.0f && glm::length(fwd) > 1e-3f && car->groundedWheels() >= 3) {
        glm::vec2 f = glm::normalize(fwd), g = glm::normalize(going);
        float slip = std::atan2(f.y * g.x - f.x * g.y, glm::dot(f, g)); // positive: moving to the right
        // Only while the tail swings out further; a car that slides but turns back in is let be.
        const bool growing = slip * (slip - slip_) > 0.0f;
        slip_ = slip;
        if (growing && std::abs(slip) > glm::radians(0.4f * catchSlide)) {
            // The tail starting to swing: off the brake before it goes, as braking into a bend
            // takes the grip from the rear.
            in.brake = 0.0f;
            in.throttle = std::min(in.throttle, 0.2f);
        }
        if (std::abs(slip) > glm::radians(catchSlide)) {
            // Easy on the power until the tyres grip again, or the driven wheels hold it sliding.
            in.throttle = std::min(in.throttle, 0.1f);
            in.brake = 0.0f;
            // Into the slide by as much as it slides, on top of steering for the road.
            const float maxAngle = glm::radians(car->steerLimit(std::abs(v)));
            in.steer = std::clamp(steer + slip / std::max(maxAngle, 1e-3f), -1.0f, 1.0f);
            if (growing) in.throttle = 0.0f;
        }
    }
    // The last stretch: brake as hard as stopping on the goal takes.
    float left = cum_.back() - s_ - 0.5f * goalRadius;
    if (v > 0.5f && left < v * v / (2.0f * braking) + 2.0f) {
        float need = v * v / (2.0f * std::max(left, 0.3f));
        if (need > 0.6f * braking) {
            in.throttle = 0.0f;
            in.brake = std::max(in.brake, std::clamp(need / fullBrake, 0.0f, 1.0f));
        }
    }

    // Stuck against something: back off a little with the wheels turned the other way.
    if (reverseTime_ > 0.0f) {
        reverseTime_ -= dt;
        in = VehicleAxes{-steerBeforeReverse_, -0.7f, 0.0f, false};
    } else {
        stuckTime_ = (in.throttle > 0.3f && std::abs(v) < 0.5f) ? stuckTime_ + dt : 0.0f;
        if (stuckTime_ > 2.0f) {
            stuckTime_ = 0.0f;
            if (s_ - progressAtLastRecovery_ > 10.0f) recoveriesHere_ = 0;
            progressAtLastRecovery_ = s_;
            if (++recoveriesHere_ > 3) {
                resetOnRoute();
                return;
            }
            ++recoveries_;
            reverseTime_ = 1.5f;
            steerBeforeReverse_ = steer;
            in = VehicleAxes{-steer, -0.7f, 0.0f, false};
        }
    }
    input_ = in;
    car->setAutopilotInput(in);
}

void Autopilot::resetOnRoute() {
    VehicleController* car = vehicle();
    if (!car) return;
    ++resets_;
    // Cleared so the next step does not act on the old trouble again; s_ is kept, as it says where
    // to put the vehicle.
    flippedTime_ = stuckTime_ = reverseTime_ = 0.0f;
    recoveriesHere_ = 0;
    float yaw = headingAt(s_);
    glm::vec3 at = pointAt(s_) + glm::vec3(0, 1.5f, 0);
    log().write("Autopilot: put '" + name() + "' back upright on its route at " + std::to_string(int(s_)) +
                " m");
    car->placeAt(at, glm::angleAxis(yaw, glm::vec3(0, 1, 0)));
    input_ = {};
    car->setAutopilotInput(input_);
}

} // namespace eng
