#include "platform/vehicle/VehicleController.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Runtime.h"
#include "platform/input/Input.h"
#include "platform/physics/BulletMath.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/store/PrefsStore.h"
#include "platform/vehicle/WheelCollider.h"

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <algorithm>
#include <btBulletDynamicsCommon.h>
#include <cmath>

namespace eng {

namespace {

constexpr float kGravity = 9.81f;
constexpr float kIdleRpm = 800.0f;
constexpr float kShiftRpm = 5800.0f;
constexpr int kGears = 5;
constexpr float kTwoPi = 6.28318531f;

// Wheel rays see what the vehicle's body would collide with, never triggers or the vehicle itself.
// They run inside the Bullet step: a query, no game code.
class WheelRaycaster : public btVehicleRaycaster {
  public:
    WheelRaycaster(const PhysicsWorld& world, const btCollisionObject* chassis, std::uint32_t mask)
        : world_(world), chassis_(chassis), mask_(mask) {}

    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
        auto hit = world_.rayTest(bt::vec(from), bt::vec(to), mask_, TriggerQuery::Ignore, chassis_);
        if (!hit) return nullptr;
        float length = (to - from).length();
        result.m_hitPointInWorld = bt::vec(hit->point);
        result.m_hitNormalInWorld = bt::vec(hit->normal);
        result.m_distFraction = length > 0.0f ? hit->distance / length : 0.0f;
        return hit->collider ? static_cast<void*>(hit->collider) : static_cast<void*>(this);
    }

  private:
    const PhysicsWorld& world_;
    const btCollisionObject* chassis_;
    std::uint32_t mask_;
};

} // namespace

// Bullet's raycast vehicle, which also turns the wheels as it updates them.
class VehicleController::Raycast : public btRaycastVehicle {
  public:
    Raycast(const btVehicleTuning& tuning, btRigidBody* chassis, btVehicleRaycaster* rays,
            VehicleController& owner)
        : btRaycastVehicle(tuning, chassis, rays), owner_(owner) {}
    void updateAction(btCollisionWorld* world, btScalar dt) override {
        btRaycastVehicle::updateAction(world, dt);
        owner_.wheelsTurned(dt);
    }

  private:
    VehicleController& owner_;
};

namespace {

float approach(float value, float target, float maxStep) {
    if (value < target) return std::min(value + maxStep, target);
    return std::max(value - maxStep, target);
}

} // namespace

VehicleController::VehicleController() = default;

VehicleController::~VehicleController() {
    destroyVehicle();
}

void VehicleController::setAutopilotInput(VehicleAxes axes) {
    autopilotInput_ = axes;
    autopilot = true;
}

Rigidbody* VehicleController::body() const {
    if (Rigidbody* rb = body_.get()) return rb;
    return object().getComponent<Rigidbody>();
}

float VehicleController::speed() const {
    Rigidbody* rb = body();
    return rb ? glm::length(rb->velocity()) : 0.0f;
}

float VehicleController::forwardSpeed() const {
    Rigidbody* rb = body();
    return rb ? glm::dot(rb->velocity(), transform().forward()) : 0.0f;
}

const btWheelInfo* VehicleController::wheelInfo(int index) const {
    if (!vehicle_ || index < 0 || index >= vehicle_->getNumWheels()) return nullptr;
    return &vehicle_->getWheelInfo(index);
}

int VehicleController::groundedWheels() const {
    int n = 0;
    for (WheelCollider* w : wheels_)
        n += w->isGrounded() ? 1 : 0;
    return n;
}

bool VehicleController::isGrounded() const {
    return groundedWheels() > 0;
}

void VehicleController::wheelsChanged(WheelCollider* leaving) {
    rebind_ = true;
    if (leaving) {
        std::erase(wheels_, leaving);
        leaving->vehicle_ = nullptr;
        leaving->index_ = -1;
    }
}

void VehicleController::onStart() {
    if (prefs().getString("SoundOn") == "False")
        if (SceneObject* sounds = object().findChild("All Audio Sources")) sounds->setActive(false);
    ensureVehicle();
    updateWheelObjects();
}

void VehicleController::onEnable() {
    rebind_ = true;
}

void VehicleController::onDisable() {
    destroyVehicle();
}

void VehicleController::destroyVehicle() {
    if (vehicle_) service<PhysicsWorld>().removeAction(*vehicle_);
    vehicle_.reset();
    raycaster_.reset();
    for (WheelCollider* w : wheels_) {
        w->vehicle_ = nullptr;
        w->index_ = -1;
    }
    wheels_.clear();
}

// Makes the raycast vehicle on the current Bullet body, and keeps it in the world only while the
// body can move: a frozen vehicle neither pushes nor rolls.
bool VehicleController::ensureVehicle() {
    Rigidbody* rb = object().getComponent<Rigidbody>();
    if (!rb || !rb->isActiveAndEnabled()) {
        if (!warned_)
            log().write("VehicleController on '" + name() + "' has no enabled Rigidbody; it cannot drive");
        warned_ = true;
        destroyVehicle();
        return false;
    }
    PhysicsWorld& world = service<PhysicsWorld>();
    if (!rb->bulletBody()) world.flush();
    btRigidBody* chassis = rb->bulletBody();
    if (!chassis) return false;
    if (vehicle_ && (rebind_ || rb->bodySerial() != bodySerial_ || body_.get() != rb)) destroyVehicle();

    if (!vehicle_) {
        std::vector<WheelCollider*> wheels;
        for (WheelCollider* w : object().getComponentsInChildren<WheelCollider>())
            if (w->isActiveAndEnabled()) wheels.push_back(w);
        rebind_ = false;
        if (wheels.empty()) {
            if (!warned_) log().write("VehicleController on '" + name() + "' has no wheels; it cannot drive");
            warned_ = true;
            return false;
        }
        body_ = rb;
        bodySerial_ = rb->bodySerial();
        rb->canSleep = false;
        raycaster_ = std::make_unique<WheelRaycaster>(world, chassis, world.collisionMask(object().layer));
        btRaycastVehicle::btVehicleTuning tuning;
        vehicle_ = std::make_unique<Raycast>(tuning, chassis, raycaster_.get(), *this);
        vehicle_->setCoordinateSystem(0, 1, 2);
        glm::mat4 toVehicle = transform().worldToLocal();
        for (std::size_t i = 0; i < wheels.size(); ++i) {
            WheelCollider& w = *wheels[i];
            if (!w.mounted_) {
                w.mount_ = glm::vec3(toVehicle * glm::vec4(w.transform().position(), 1.0f));
                w.mounted_ = true;
            }
            // The ray starts at the top of the suspension; the chassis frame is centred on the mass.
            glm::vec3 top = w.mount_ + glm::vec3(0, w.suspensionRestLength, 0) - rb->centerOfMass;
            btWheelInfo& info = vehicle_->addWheel(bt::vec(top), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                                                   w.suspensionRestLength, w.radius, tuning, w.steers);
            info.m_suspensionStiffness = w.suspensionStiffness;
            info.m_wheelsDampingCompression = w.suspensionCompression;
            info.m_wheelsDampingRelaxation = w.suspensionRelaxation;
            info.m_frictionSlip = w.grip;
            info.m_rollInfluence = w.rollInfluence;
            info.m_maxSuspensionTravelCm = w.suspensionTravel * 100.0f;
            // One wheel may carry the whole vehicle over a crest; the default cap would bottom it out.
            info.m_maxSuspensionForce = rb->mass * kGravity * 4.0f;
            w.vehicle_ = this;
            w.index_ = int(i);
        }
        wheels_ = std::move(wheels);
        vehicle_->resetSuspension();
        for (int i = 0; i < vehicle_->getNumWheels(); ++i)
            vehicle_->updateWheelTransform(i, false);
    }
    bool frozen = rb->isKinematic();
    if (frozen && world.hasAction(*vehicle_)) world.removeAction(*vehicle_);
    if (!frozen && !world.hasAction(*vehicle_)) world.addAction(*rb, *vehicle_);
    return !frozen;
}

void VehicleController::onPhysicsStep() {
    if (!ensureVehicle()) return;
    applied_ = autopilot ? autopilotInput_ : service<Input>().vehicle();
    drive(applied_, time().fixedDeltaTime);
}

void VehicleController::drive(const VehicleAxes& in, float dt) {
    Rigidbody& rb = *body_;
    float v = forwardSpeed();
    float throttle = std::clamp(in.throttle, -1.0f, 1.0f);
    float brake = std::clamp(in.brake, 0.0f, 1.0f);
    float force = 0.0f;
    // Asking to go the other way while rolling brakes first.
    constexpr float kRolling = 1.0f;
    if (throttle > 0.0f) {
        if (v < -kRolling)
            brake = std::max(brake, throttle);
        else
            force = throttle * def.engineForce *
                    std::clamp((def.topSpeed - v) / (0.1f * def.topSpeed), 0.0f, 1.0f);
    } else if (throttle < 0.0f) {
        if (v > kRolling)
            brake = std::max(brake, -throttle);
        else
            force = throttle * def.engineForce * 0.7f *
                    std::clamp((def.reverseSpeed + v) / (0.2f * def.reverseSpeed), 0.0f, 1.0f);
    }
    if (brake > 0.0f) force = 0.0f; // Bullet lets engine force override the brake

    // Less lock at speed, and the wheels take time to turn.
    float speedShare = std::clamp(std::abs(v) / std::max(def.topSpeed, 1.0f), 0.0f, 1.0f);
    float target = std::clamp(in.steer, -1.0f, 1.0f) * def.maxSteerAngle * (1.0f - 0.6f * speedShare);
    steer_ = approach(steer_, target, def.steerSpeed * dt);

    int driven = 0;
    for (WheelCollider* w : wheels_)
        driven += w->drives ? 1 : 0;
    float n = float(wheels_.size());
    float coasting = (force == 0.0f && brake == 0.0f) ? def.rollingResistance * rb.mass * kGravity / n : 0.0f;
    for (WheelCollider* w : wheels_) {
        bool locked = in.handbrake && !w->steers;
        w->locked_ = locked;
        w->steerAngle = w->steers ? steer_ : 0.0f;
        w->motorTorque = (w->drives && driven > 0 && !locked) ? force / float(driven) * w->radius : 0.0f;
        float perWheelBrake = locked ? 1.5f * def.brakeForce / n : brake * def.brakeForce / n + coasting;
        w->brakeTorque = perWheelBrake * w->radius;
        int i = w->index_;
        vehicle_->applyEngineForce(w->motorTorque / w->radius, i);
        // Bullet's brake is the most impulse a wheel may take to stop rolling in one step.
        vehicle_->setBrake(w->motorTorque != 0.0f ? 0.0f : w->brakeTorque / w->radius * dt, i);
        vehicle_->setSteeringValue(glm::radians(w->steerAngle), i);
    }

    glm::vec3 vel = rb.velocity();
    float s = glm::length(vel);
    if (s > 0.01f) rb.addForce(-vel * s * def.airDrag);

    // A five-speed box for the engine note: the revs climb through each gear's share of top speed.
    float target_rpm;
    if (v < -0.5f && throttle < 0.0f) {
        gear_ = -1;
        target_rpm = kIdleRpm + (kShiftRpm - kIdleRpm) * std::clamp(-v / def.reverseSpeed, 0.0f, 1.0f);
    } else {
        float band = std::max(def.topSpeed, 1.0f) / float(kGears);
        float pos = std::clamp(std::abs(v) / band, 0.0f, float(kGears) - 1e-3f);
        gear_ = 1 + int(pos);
        float within = pos - float(gear_ - 1);
        float low = gear_ == 1 ? kIdleRpm : 0.55f * kShiftRpm;
        target_rpm = low + (kShiftRpm - low) * within;
        if (!isGrounded() && throttle > 0.0f) target_rpm = kShiftRpm; // revving in the air
    }
    engineRpm_ += (target_rpm - engineRpm_) * std::min(1.0f, dt * 10.0f);
}

// Bullet rolls every wheel with the ground; a locked one stands still and slides.
void VehicleController::wheelsTurned(float dt) {
    for (WheelCollider* w : wheels_) {
        float delta = w->locked_ ? 0.0f : vehicle_->getWheelInfo(w->index_).m_deltaRotation;
        w->spin_ = std::fmod(w->spin_ + delta, kTwoPi);
        w->rpm_ = dt > 0.0f ? delta / dt * 60.0f / kTwoPi : 0.0f;
    }
}

void VehicleController::placeAt(glm::vec3 position, glm::quat rotation) {
    transform().setPositionAndRotation(position, rotation);
    if (Rigidbody* rb = body()) {
        rb->setVelocity(glm::vec3(0.0f));
        rb->setAngularVelocity(glm::vec3(0.0f));
    }
    if (vehicle_) vehicle_->resetSuspension();
    steer_ = 0.0f;
}

void VehicleController::onFrame() {
    updateWheelObjects();
    updateEngineSound();
}

// Wheel objects follow the suspension, the steering and the spin, in the vehicle's own frame.
void VehicleController::updateWheelObjects() {
    if (!vehicle_ || !body_) return;
    glm::vec3 com = body_->centerOfMass;
    for (WheelCollider* w : wheels_) {
        const btWheelInfo& info = vehicle_->getWheelInfo(w->index_);
        glm::vec3 top = bt::vec(info.m_chassisConnectionPointCS) + com;
        glm::vec3 centre = top - glm::vec3(0, info.m_raycastInfo.m_suspensionLength, 0);
        glm::quat steer = glm::angleAxis(info.m_steering, glm::vec3(0, 1, 0));
        glm::quat spin = glm::angleAxis(w->spin_, glm::vec3(1, 0, 0));
        Transform& t = w->transform();
        if (t.parent() == &transform()) {
            t.setLocalPosition(centre);
            t.setLocalRotation(steer * spin);
        } else {
            t.setPositionAndRotation(transform().transformPoint(centre),
                                     transform().rotation() * steer * spin);
        }
    }
}

void VehicleController::updateEngineSound() {
    SceneObject* sounds = object().findChild("All Audio Sources");
    if (!sounds || !sounds->activeInHierarchy()) return;
    for (AudioSource* a : sounds->getComponentsInChildren<AudioSource>())
        a->pitch = 0.6f + engineRpm_ / 6000.0f;
}

} // namespace eng
