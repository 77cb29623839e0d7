#include "platform/vehicle/VehicleController.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Runtime.h"
#include "platform/input/Input.h"
#include "platform/physics/BulletMath.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/store/PrefsStore.h"
#include "platform/vehicle/WheelProbe.h"

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <algorithm>
#include <btBulletDynamicsCommon.h>
#include <cmath>

namespace eng {

namespace {

constexpr float kGravity = 9.81f;
constexpr int kGears = 5;
constexpr float kTwoPi = 6.28318531f;

// Wheel rays see what the vehicle's body would collide with, never triggers or the vehicle itself.
// They run inside the Bullet step: a query, no game code.
class WheelRaycaster : public btVehicleRaycaster {
  public:
    WheelRaycaster(const PhysicsWorld& world, const btCollisionObject* chassis, std::uint32_t mask)
        : world_(world), chassis_(chassis), mask_(mask) {}

    // Bullet casts the wheels' rays in wheel order once per update; the colliders they hit are kept
    // by wheel, for the ground under each tyre.
    void begin(std::size_t wheels) {
        grounds_.assign(wheels, Ref<Collider>());
        next_ = 0;
    }
    // Held weakly: game code may remove a collider between two steps.
    Collider* ground(std::size_t wheel) const {
        return wheel < grounds_.size() ? grounds_[wheel].get() : nullptr;
    }

    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
        auto hit = world_.rayTest(bt::vec(from), bt::vec(to), mask_, TriggerQuery::Ignore, chassis_);
        if (next_ < grounds_.size()) grounds_[next_++] = Ref<Collider>(hit ? hit->collider : nullptr);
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
    std::vector<Ref<Collider>> grounds_;
    std::size_t next_ = 0;
};

} // namespace

// Bullet's raycast vehicle, which also turns the wheels as it updates them.
class VehicleController::Raycast : public btRaycastVehicle {
  public:
    Raycast(const btVehicleTuning& tuning, btRigidBody* chassis, WheelRaycaster* rays,
            VehicleController& owner)
        : btRaycastVehicle(tuning, chassis, rays), rays_(*rays), owner_(owner) {}
    Collider* ground(int wheel) const { return rays_.ground(std::size_t(wheel)); }
    void updateAction(btCollisionWorld* world, btScalar dt) override {
        rays_.begin(std::size_t(getNumWheels()));
        btRaycastVehicle::updateAction(world, dt);
        owner_.wheelsTurned(dt);
    }

  private:
    WheelRaycaster& rays_;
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
    for (WheelProbe* w : wheels_)
        n += w->isGrounded() ? 1 : 0;
    return n;
}

bool VehicleController::isGrounded() const {
    return groundedWheels() > 0;
}

void VehicleController::wheelsChanged(WheelProbe* leaving) {
    rebind_ = true;
    if (leaving) {
        std::erase(wheels_, leaving);
        leaving->vehicle_ = nullptr;
        leaving->index_ = -1;
    }
}

void VehicleController::onStart() {
    if (!soundsOn)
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
    for (WheelProbe* w : wheels_) {
        w->vehicle_ = nullptr;
        w->index_ = -1;
    }
    wheels_.clear();
}

// Makes the raycast vehicle on the current Bullet body, and keeps it in the world only while the
// body can move: a frozen vehicle neither pushes nor rolls.
bool VehicleController::ensureVehicle() {
    Rigidbody* rb = object().getComponent<Rigidbody>();
    if (!rb || !rb->liveAndEnabled()) {
        if (!warned_)
            log().warn("VehicleController on '" + name() + "' has no enabled Rigidbody; it cannot drive");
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
        std::vector<WheelProbe*> wheels;
        for (WheelProbe* w : object().getComponentsInChildren<WheelProbe>())
            if (w->liveAndEnabled()) wheels.push_back(w);
        rebind_ = false;
        if (wheels.empty()) {
            if (!warned_) log().warn("VehicleController on '" + name() + "' has no wheels; it cannot drive");
            warned_ = true;
            return false;
        }
        body_ = rb;
        bodySerial_ = rb->bodySerial();
        rb->canSleep = false;
        auto rays = std::make_unique<WheelRaycaster>(world, chassis, world.collisionMask(object().layer));
        btRaycastVehicle::btVehicleTuning tuning;
        vehicle_ = std::make_unique<Raycast>(tuning, chassis, rays.get(), *this);
        raycaster_ = std::move(rays);
        vehicle_->setCoordinateSystem(0, 1, 2);
        glm::mat4 toVehicle = transform().worldToLocal();
        for (std::size_t i = 0; i < wheels.size(); ++i) {
            WheelProbe& w = *wheels[i];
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
    if (held) applied_ = VehicleAxes{0.0f, 0.0f, 1.0f, true};
    feelGround();
    drive(applied_, time().fixedDeltaTime);
    watchLanding(time().fixedDeltaTime);
}

// Each tyre takes the grip and rolling resistance of the ground its ray touched in the last step.
void VehicleController::feelGround() {
    for (WheelProbe* w : wheels_) {
        const btWheelInfo& info = vehicle_->getWheelInfo(w->index_);
        GroundMaterial g;
        Collider* ground = static_cast<Raycast&>(*vehicle_).ground(w->index_);
        if (info.m_raycastInfo.m_isInContact && ground)
            g = ground->groundAt(bt::vec(info.m_raycastInfo.m_contactPointWS));
        w->groundGrip_ = g.grip;
        w->groundRolling_ = g.rollingResistance;
    }
}

// A lower gear multiplies the engine's pull; third gear pulls with the rated force.
float VehicleController::gearPull(int gear) const {
    int g = std::clamp(gear, 1, kGears);
    return std::pow(def.gearSpeeds[2] / std::max(def.gearSpeeds[g - 1], 0.05f), 0.35f);
}

// Torque over the rev range as a share of the peak, which comes at about two thirds of the redline.
float VehicleController::torqueShape(float rpm) const {
    float r = rpm / std::max(def.redlineRpm, 1.0f);
    float d = (r - 0.62f) / 0.5f;
    return std::clamp(0.78f + 0.22f * (1.0f - d * d), 0.7f, 1.0f);
}

// Revs the road speed turns the engine to in a gear.
float VehicleController::gearRpm(int gear, float v) const {
    int g = std::clamp(gear, 1, kGears);
    float top = std::max(def.gearSpeeds[g - 1] * def.topSpeed, 0.5f);
    return def.redlineRpm * std::abs(v) / top;
}

// Up near the redline (earlier on a light foot), down when the revs sag; never two changes close
// together, so it does not hunt between gears.
void VehicleController::shiftGears(float v, float throttle, float dt) {
    inGear_ += dt;
    shiftLeft_ = std::max(0.0f, shiftLeft_ - dt);
    if (gear_ < 1 || inGear_ < 0.6f) return;
    float pedal = std::clamp(throttle, 0.0f, 1.0f);
    float up = def.redlineRpm * (0.62f + 0.3f * pedal);
    float down = def.redlineRpm * (0.28f + 0.12f * pedal);
    int next = gear_;
    if (gear_ < kGears && gearRpm(gear_, v) > up && isGrounded())
        next = gear_ + 1;
    else if (gear_ > 1 && gearRpm(gear_, v) < down && gearRpm(gear_ - 1, v) < up * 0.92f)
        next = gear_ - 1;
    if (next == gear_) return;
    gear_ = next;
    inGear_ = 0.0f;
    shiftLeft_ = def.shiftTime;
    ++shifts_;
}

void VehicleController::drive(const VehicleAxes& in, float dt) {
    Rigidbody& rb = *body_;
    float v = forwardSpeed();
    float throttle = std::clamp(in.throttle, -1.0f, 1.0f);
    float brake = std::clamp(in.brake, 0.0f, 1.0f);
    float force = 0.0f;
    const bool grounded = isGrounded();

    // The gearbox: reverse while backing, otherwise a forward gear chosen from the road speed.
    if (throttle < 0.0f && v < 0.5f) {
        if (gear_ != -1) ++shifts_;
        gear_ = -1;
    } else if (gear_ == -1 && v > -0.5f) {
        gear_ = 1;
        ++shifts_;
        inGear_ = 0.0f;
    }
    shiftGears(v, throttle, dt);

    // Revs: the road speed through the gear, but never below what a slipping converter allows at
    // this throttle; in the air a pressed pedal revs freely.
    float pedal = std::abs(throttle);
    float roadRpm = gear_ == -1 ? def.redlineRpm * 0.8f * std::abs(v) / std::max(def.reverseSpeed, 0.5f)
                                : gearRpm(gear_, v);
    float rpm = std::max(roadRpm, def.idleRpm + pedal * 0.3f * def.redlineRpm);
    if (!grounded && pedal > 0.0f) rpm = std::max(rpm, def.redlineRpm * (0.5f + 0.45f * pedal));
    rpm = std::min(rpm, def.redlineRpm);

    // Asking to go the other way while rolling brakes first.
    constexpr float kRolling = 1.0f;
    const float cut = shiftLeft_ > 0.0f ? 0.25f : 1.0f; // a gear change cuts the drive for a moment
    if (throttle > 0.0f) {
        if (v < -kRolling)
            brake = std::max(brake, throttle);
        else
            force = throttle * def.engineForce * gearPull(gear_) * torqueShape(rpm) * cut *
                    std::clamp((def.topSpeed - v) / (0.1f * def.topSpeed), 0.0f, 1.0f);
    } else if (throttle < 0.0f) {
        if (v > kRolling)
            brake = std::max(brake, -throttle);
        else
            force = throttle * def.engineForce * 0.7f *
                    std::clamp((def.reverseSpeed + v) / (0.2f * def.reverseSpeed), 0.0f, 1.0f);
    }
    if (brake > 0.0f) force = 0.0f; // Bullet lets engine force override the brake

    // Off the pedal in gear the engine holds the vehicle back, more at high revs and in low gears.
    float engineDrag = 0.0f;
    if (throttle == 0.0f && brake == 0.0f && gear_ >= 1 && v > def.holdSpeed)
        engineDrag = def.engineBraking * rb.mass * kGravity * (0.35f + 0.65f * rpm / def.redlineRpm) *
                     gearPull(gear_) * std::clamp(v / 1.0f, 0.0f, 1.0f);
    load_ += ((force != 0.0f ? pedal * cut : 0.0f) - load_) * std::min(1.0f, dt * 12.0f);

    // Nothing pressed and all but stopped: the brakes hold it where it stands.
    const bool hold = throttle == 0.0f && std::abs(v) < def.holdSpeed && speed() < 2.0f * def.holdSpeed;

    // Less lock at speed, and the wheels take time to turn.
    float speedShare = std::clamp(std::abs(v) / std::max(def.topSpeed, 1.0f), 0.0f, 1.0f);
    float target = std::clamp(in.steer, -1.0f, 1.0f) * def.maxSteerAngle * (1.0f - 0.6f * speedShare);
    steer_ = approach(steer_, target, def.steerSpeed * dt);

    int driven = 0;
    for (WheelProbe* w : wheels_)
        driven += (w->drives && !(in.handbrake && !w->steers)) ? 1 : 0;
    float n = float(wheels_.size());
    float rolling = 0.0f; // N against the motion, from every tyre on the ground
    for (WheelProbe* w : wheels_) {
        bool locked = in.handbrake && !w->steers;
        w->locked_ = locked;
        w->steerAngle = w->steers ? steer_ : 0.0f;
        float push = (w->drives && driven > 0 && !locked) ? (force - engineDrag) / float(driven) : 0.0f;
        w->motorTorque = push * w->radius;
        float perWheelBrake = locked ? 1.5f * def.brakeForce / n : brake * def.brakeForce / n;
        if (hold) perWheelBrake = std::max(perWheelBrake, def.brakeForce / n);
        w->brakeTorque = perWheelBrake * w->radius;
        int i = w->index_;
        btWheelInfo& info = vehicle_->getWheelInfo(i);
        // A locked tyre slides on a share of its grip, so the rear steps out under the handbrake.
        info.m_frictionSlip = w->grip * w->groundGrip_ * (locked ? def.handbrakeGrip : 1.0f);
        if (info.m_raycastInfo.m_isInContact)
            rolling += (def.rollingResistance + w->groundRolling_) * float(info.m_wheelsSuspensionForce);
        vehicle_->applyEngineForce(push, i);
        // Bullet's brake is the most impulse a wheel may take to stop rolling in one step.
        vehicle_->setBrake(push != 0.0f ? 0.0f : w->brakeTorque / w->radius * dt, i);
        vehicle_->setSteeringValue(glm::radians(w->steerAngle), i);
    }

    // Rolling resistance against the way the vehicle rolls, fading out at a crawl so it never pushes
    // a stopped vehicle back.
    if (!hold && rolling > 0.0f) {
        glm::vec3 f = transform().forward();
        rb.addForce(-f * rolling * std::clamp(v / 0.5f, -1.0f, 1.0f));
    }
    // Bullet's tyre impulses only stop motion that has already begun, so a held vehicle on a slope
    // would creep a little every step. The brakes also take the pull of the slope itself, as static
    // friction would, as far as they can hold.
    if (hold) {
        glm::vec3 normal(0.0f);
        int touching = 0;
        for (WheelProbe* w : wheels_)
            if (w->isGrounded()) {
                normal += w->contactNormal();
                ++touching;
            }
        if (touching > 0 && glm::length(normal) > 1e-3f) {
            normal = glm::normalize(normal);
            glm::vec3 g = service<PhysicsWorld>().gravity() * rb.mass;
            glm::vec3 along = g - normal * glm::dot(g, normal);
            glm::vec3 slide = rb.velocity() - normal * glm::dot(rb.velocity(), normal);
            glm::vec3 holdForce = -along * (float(touching) / n) - slide * rb.mass / 0.25f;
            float most = def.brakeForce * float(touching) / n;
            if (glm::length(holdForce) > most) holdForce *= most / glm::length(holdForce);
            rb.addForce(holdForce);
        }
    }

    glm::vec3 vel = rb.velocity();
    float s = glm::length(vel);
    if (s > 0.01f) rb.addForce(-vel * s * def.airDrag);

    engineRpm_ += (rpm - engineRpm_) * std::min(1.0f, dt * 12.0f);
}

// A touchdown after time in the air: how fast it came down, for the springs' thump.
void VehicleController::watchLanding(float dt) {
    Rigidbody& rb = *body_;
    if (!isGrounded()) {
        airTime_ += dt;
        fallSpeed_ = std::max(fallSpeed_, -rb.velocity().y);
        return;
    }
    if (airTime_ > 0.25f) {
        lastLanding_ = std::max(fallSpeed_, -rb.velocity().y);
        ++landings_;
    }
    airTime_ = 0.0f;
    fallSpeed_ = 0.0f;
}

// Bullet rolls every wheel with the ground; a locked one stands still and slides.
void VehicleController::wheelsTurned(float dt) {
    for (WheelProbe* w : wheels_) {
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
    // At rest it pulls away as from a fresh start, not in the gear it was in when it stopped.
    gear_ = 1;
    engineRpm_ = def.idleRpm;
    load_ = 0.0f;
    shiftLeft_ = 0.0f;
    inGear_ = 0.0f;
}

void VehicleController::onFrame() {
    updateWheelObjects();
    updateEngineSound();
}

// Wheel objects follow the suspension, the steering and the spin, in the vehicle's own frame.
void VehicleController::updateWheelObjects() {
    if (!vehicle_ || !body_) return;
    glm::vec3 com = body_->centerOfMass;
    for (WheelProbe* w : wheels_) {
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

// The engine note follows the revs and grows louder as the engine works; the tyres scrub while they
// slide, the air rushes at speed, and the springs thump on a hard landing. All under the player's
// volume.
void VehicleController::updateEngineSound() {
    SceneObject* sounds = object().findChild("All Audio Sources");
    if (!sounds || !sounds->live()) return;
    float revs = engineRpm_ / std::max(def.redlineRpm, 1.0f);
    float slide = 0.0f;
    for (WheelProbe* w : wheels_)
        if (w->isGrounded()) slide = std::max(slide, 1.0f - w->traction());
    // A locked wheel slides whatever Bullet says of its grip.
    for (WheelProbe* w : wheels_)
        if (w->locked_ && w->isGrounded() && speed() > 2.0f) slide = std::max(slide, 0.8f);
    float sliding = std::clamp(slide * 1.6f, 0.0f, 1.0f) * std::clamp(speed() / 4.0f, 0.0f, 1.0f);
    float rush = std::clamp((speed() - 8.0f) / 25.0f, 0.0f, 1.0f);
    for (AudioSource* a : sounds->getComponentsInChildren<AudioSource>()) {
        if (a->clip == "engine") {
            a->pitch = 0.55f + 1.05f * revs;
            a->volume = (0.45f + 0.55f * load_);
        } else if (a->clip == "skid") {
            a->volume = 0.8f * sliding;
        } else if (a->clip == "wind") {
            a->volume = 0.6f * rush;
        } else if (a->clip == "thump" && landings_ != thumped_) {
            if (lastLanding_ > 3.0f) {
                a->volume = std::clamp(lastLanding_ / 8.0f, 0.3f, 1.0f);
                a->play();
            }
        }
    }
    thumped_ = landings_;
}

} // namespace eng
