#include "platform/vehicle/VehicleController.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Runtime.h"
#include "platform/input/Input.h"
#include "platform/physics/BulletMath.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Renderer.h"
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
        auto hit = world_.solidRayTest(bt::vec(from), bt::vec(to), mask_, chassis_);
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
    // The tyres are the game's own: Bullet's suspension, our slip curves.
    void updateFriction(btScalar dt) override { owner_.gripGround(float(dt)); }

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
    // Where no frame is drawn (headless, a run being checked) its sounds are not heard either.
    const RenderSettings* drawn = services().find<RenderSettings>();
    heard_ = !drawn || drawn->seen;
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
    if (frozen && world.hasAction(*vehicle_)) {
        world.removeAction(*vehicle_);
        // Released, the body starts from rest: so do the wheels.
        for (WheelProbe* w : wheels_)
            w->omega_ = 0.0f;
    }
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
        w->groundSpeedLoss_ = g.speedLoss;
        w->groundSink_ = g.sinkDrag;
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
    spinLimit_ = gear_ == -1
                     ? def.reverseSpeed * 1.1f
                     : def.gearSpeeds[std::size_t(std::clamp(gear_, 1, kGears) - 1)] * def.topSpeed * 1.05f;

    // Revs: the road speed through the gear, but never below what a slipping converter allows at
    // this throttle; in the air a pressed pedal revs freely.
    float pedal = std::abs(throttle);
    // Spinning or locked tyres rev the engine with them.
    const float tread = grounded ? drivenWheelSpeed() : v;
    float roadRpm = gear_ == -1 ? def.redlineRpm * 0.8f * std::abs(tread) / std::max(def.reverseSpeed, 0.5f)
                                : gearRpm(gear_, tread);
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
                    std::min(1.0f, def.powerSpeed / std::max(v, 1.0f)) *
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
    float target = std::clamp(in.steer, -1.0f, 1.0f) * steerLimit(std::abs(v));
    steer_ = approach(steer_, target, def.steerSpeed * dt);

    // The drive splits between the axles; each axle's share goes evenly to its driven wheels.
    int drivenFront = 0, drivenRear = 0;
    for (WheelProbe* w : wheels_)
        (w->steers ? drivenFront : drivenRear) += w->drives ? 1 : 0;
    const float rearShare = drivenFront == 0 ? 1.0f : drivenRear == 0 ? 0.0f : def.rearDriveShare;
    float n = float(wheels_.size());
    float rolling = 0.0f; // N against the motion, from every tyre on the ground
    for (WheelProbe* w : wheels_) {
        bool locked = in.handbrake && !w->steers;
        w->locked_ = locked;
        w->steerAngle = w->steers ? steer_ : 0.0f;
        const float share = w->steers ? (1.0f - rearShare) / float(std::max(drivenFront, 1))
                                      : rearShare / float(std::max(drivenRear, 1));
        float push = (w->drives && !locked) ? (force - engineDrag) * share : 0.0f;
        w->motorTorque = push * w->radius;
        const float axleBrake = (w->steers ? 1.0f - def.rearBrakeShare : def.rearBrakeShare) * 2.0f;
        float perWheelBrake = locked ? 1.5f * def.brakeForce / n : brake * axleBrake * def.brakeForce / n;
        if (hold) perWheelBrake = std::max(perWheelBrake, def.brakeForce / n);
        w->brakeTorque = perWheelBrake * w->radius;
        int i = w->index_;
        btWheelInfo& info = vehicle_->getWheelInfo(i);
        if (info.m_raycastInfo.m_isInContact)
            rolling += (def.rollingResistance + w->groundRolling_ + w->groundSink_ * v * v) *
                       float(info.m_wheelsSuspensionForce);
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

// At speed the full lock is the angle that takes the front tyres just past the peak of their grip
// in the tightest bend the road's grip allows: turning further would only scrub.
float VehicleController::steerLimit(float speed) const {
    float wheelbase = std::max(std::abs(def.wheelPositions[0].z - def.wheelPositions[2].z), 1.0f);
    float bend = wheelbase * def.grip * kGravity / std::max(speed * speed, 1.0f);
    return std::min(def.maxSteerAngle, glm::degrees(bend + 1.2f * def.tyre.peakSlipAngle));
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
        lastAirTime_ = airTime_;
        landedUpright_ = transform().up().y > 0.5f;
        ++landings_;
    }
    airTime_ = 0.0f;
    fallSpeed_ = 0.0f;
}

// The wheels turn at the speed the tyre model spins them; a locked one stands still and slides.
void VehicleController::wheelsTurned(float dt) {
    for (WheelProbe* w : wheels_) {
        float delta = w->omega_ * dt;
        w->spin_ = std::fmod(w->spin_ + delta, kTwoPi);
        w->rpm_ = w->omega_ * 60.0f / kTwoPi;
    }
}

float VehicleController::drivenWheelSpeed() const {
    float sum = 0.0f;
    int n = 0;
    for (const WheelProbe* w : wheels_)
        if (w->drives) {
            sum += w->omega_ * w->radius;
            ++n;
        }
    return n > 0 ? sum / float(n) : forwardSpeed();
}

// The tyres' impulses on the body for one step, in world terms, with where they act.
struct VehicleController::TyreImpulse {
    btVector3 along{0, 0, 0}, across{0, 0, 0};
    btVector3 at{0, 0, 0}, atAcross{0, 0, 0}; // relative to the centre of mass
};

// Every tyre on the ground works against its share of the body's mass, then all push at once, so
// no wheel sees another's push half-way through a step.
void VehicleController::gripGround(float dt) {
    if (!vehicle_ || dt <= 0.0f) return;
    int touching = 0;
    for (WheelProbe* w : wheels_)
        touching += w->isGrounded() ? 1 : 0;
    btRigidBody& chassis = *vehicle_->getRigidBody();
    const float mass = chassis.getInvMass() > 0.0f ? 1.0f / float(chassis.getInvMass()) : def.mass;
    const float share = mass / float(std::max(touching, 1));
    std::vector<TyreImpulse> pushes;
    pushes.reserve(wheels_.size());
    for (WheelProbe* w : wheels_) {
        if (!w->isGrounded()) {
            spinInAir(*w, dt);
            continue;
        }
        pushes.push_back(tyreStep(*w, dt, share));
    }
    for (const TyreImpulse& p : pushes) {
        chassis.applyImpulse(p.along, p.at);
        chassis.applyImpulse(p.across, p.atAcross);
    }
    shareAxleSpin();
}

// The driven wheels of an axle turn through a limited-slip differential: a wheel that lifts or loses
// its grip is held towards its partner's speed instead of racing away.
void VehicleController::shareAxleSpin() {
    for (bool front : {true, false}) {
        WheelProbe* pair[2] = {nullptr, nullptr};
        int n = 0;
        for (WheelProbe* w : wheels_)
            if (w->steers == front && w->drives && n < 2) pair[n++] = w;
        if (n < 2) continue;
        // Only past what a bend asks of the two (a couple of m/s between them at the tread).
        const float r = std::max(pair[0]->radius, 0.05f);
        const float apart = pair[0]->omega_ - pair[1]->omega_;
        const float slack = 2.0f / r;
        if (std::abs(apart) <= slack) continue;
        const float pull = 0.3f * (apart - std::copysign(slack, apart));
        pair[0]->omega_ -= pull;
        pair[1]->omega_ += pull;
    }
}

// Off the ground a wheel spins up under the drive and stops under the brake, and its tyre rests.
void VehicleController::spinInAir(WheelProbe& w, float dt) {
    const float inertia = std::max(def.tyre.inertia, 0.05f);
    float omega = w.omega_ + w.motorTorque * dt / inertia;
    float brake = (w.brakeTorque + 2.0f * inertia) * dt / inertia; // a little bearing drag as well
    omega = std::abs(omega) <= brake ? 0.0f : omega - std::copysign(brake, omega);
    // Off the ground a wheel races no faster than a little past the road speed: the engine's and the
    // driveline's inertia hold it in the moment it is up.
    const float r = std::max(w.radius, 0.05f);
    const float road = std::abs(forwardSpeed()) + 3.0f;
    const float most = std::min(spinLimit_, road) / r;
    w.omega_ = std::clamp(omega, -most, most);
    w.load_ = 0.0f;
    w.slip_ = w.slipRatio_ = w.slipAngle_ = w.slideSpeed_ = 0.0f;
}

// One tyre for one step: its slip from the wheel's spin and the ground's motion under it, the force
// that slip gives on the slip curves, and the spin that force, the drive and the brake leave. Worked
// in a few sub-steps against the tyre's share of the vehicle, implicitly in the tyre's stiffness, so
// that it neither chatters at rest nor runs away at the game's physics step.
VehicleController::TyreImpulse VehicleController::tyreStep(WheelProbe& w, float dt, float massShare) {
    const TyreDef& tyre = w.steers ? def.tyre : def.rearTyre;
    const btWheelInfo& info = vehicle_->getWheelInfo(w.index_);
    btRigidBody& chassis = *vehicle_->getRigidBody();
    const btVector3 normal = info.m_raycastInfo.m_contactNormalWS;
    const btMatrix3x3& basis = vehicle_->getWheelTransformWS(w.index_).getBasis();
    btVector3 right(basis[0][0], basis[1][0], basis[2][0]); // along the axle, steered with the wheel
    right -= normal * normal.dot(right);
    if (right.length2() < 1e-8f) return {};
    right.normalize();
    const btVector3 forward = right.cross(normal).normalized();
    const btVector3 rel = info.m_raycastInfo.m_contactPointWS - chassis.getCenterOfMassPosition();
    const btVector3 vel = chassis.getVelocityInLocalPoint(rel);
    float vx = float(vel.dot(forward)), vy = float(vel.dot(right));

    const float load = std::max(float(info.m_wheelsSuspensionForce), 0.0f);
    w.load_ += (load - w.load_) * std::min(1.0f, dt / std::max(tyre.loadLag, dt));
    const float mass = chassis.getInvMass() > 0.0f ? 1.0f / float(chassis.getInvMass()) : def.mass;
    const float staticLoad = mass * kGravity / float(std::max<std::size_t>(wheels_.size(), 1));
    const float overload = w.load_ / std::max(staticLoad, 1.0f) - 1.0f;
    const float ground = w.groundGrip_ * std::max(0.5f, 1.0f - w.groundSpeedLoss_ * std::abs(vx));
    const float grip =
        w.grip * tyre.gripShare * ground * std::clamp(1.0f - tyre.loadSensitivity * overload, 0.6f, 1.2f);

    const float r = std::max(w.radius, 0.05f);
    const float inertia = std::max(tyre.inertia, 0.05f);
    const float most = spinLimit_ / r;
    constexpr int kSub = 4;
    const float h = dt / float(kSub);
    float omega = w.omega_, along = 0.0f, across = 0.0f;
    TyreForce f;
    for (int k = 0; k < kSub; ++k) {
        const float ref = std::max(std::abs(vx), tyre.crawlSpeed);
        const float ratio = (omega * r - vx) / ref;
        const float angle = std::atan(vy / ref);
        f = tyreForce(tyre, ratio, angle, w.load_, grip);
        // How much more force a faster spin would give (the curve's secant, never negative), taken
        // implicitly with the drive and the brake.
        const float s = std::max(f.slip, 1e-3f);
        const float stiffness = grip * w.load_ * tyre.longitudinalShare * (slipCurve(tyre, s) / s) /
                                std::max(tyre.peakSlipRatio, 1e-3f) * r / ref;
        const float soften = 1.0f + h * r * stiffness / inertia;
        float free = omega + h * (w.motorTorque - r * f.longitudinal) / inertia / soften;
        const float brake = h * w.brakeTorque / inertia / soften;
        omega = std::abs(free) <= brake ? 0.0f : free - std::copysign(brake, free);
        omega = std::clamp(omega, -most, most);
        // The tyre's share of the vehicle answers its push within the step.
        vx += f.longitudinal * h / massShare;
        vy += f.lateral * h / massShare;
        along += f.longitudinal * h;
        across += f.lateral * h;
    }
    w.omega_ = omega;
    w.slip_ = f.slip;
    const float ref = std::max(std::abs(float(vel.dot(forward))), tyre.crawlSpeed);
    w.slipRatio_ = std::clamp((omega * r - float(vel.dot(forward))) / ref, -1.0f, 4.0f);
    w.slipAngle_ = std::atan(float(vel.dot(right)) / ref);
    w.slideSpeed_ = std::hypot(float(vel.dot(right)), omega * r - float(vel.dot(forward)));

    TyreImpulse out;
    out.along = forward * along;
    out.across = right * across;
    out.at = rel;
    // Cornering forces act a little above the ground, as far as the body's roll allows.
    const btVector3 up = chassis.getCenterOfMassTransform().getBasis().getColumn(1);
    out.atAcross = rel - up * (up.dot(rel) * (1.0f - info.m_rollInfluence));
    return out;
}

void VehicleController::placeAt(glm::vec3 position, glm::quat rotation) {
    transform().setPositionAndRotation(position, rotation);
    if (Rigidbody* rb = body()) {
        rb->setVelocity(glm::vec3(0.0f));
        rb->setAngularVelocity(glm::vec3(0.0f));
    }
    if (vehicle_) vehicle_->resetSuspension();
    for (WheelProbe* w : wheels_) {
        w->omega_ = 0.0f;
        w->load_ = 0.0f;
    }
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
    if (heard_) updateEngineSound();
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

// How hard the tyres are sliding, 0..1: a slip past the peak of the curve, or a wheel locked or
// spinning, with the tread scrubbing over the ground fast enough to squeal (a wheel turned hard at a
// crawl pushes a little past its peak without a sound).
float VehicleController::tyreScrub() const {
    float slide = 0.0f;
    for (const WheelProbe* w : wheels_) {
        if (!w->isGrounded()) continue;
        float past = std::clamp((w->slip() - 0.9f) / 0.8f, 0.0f, 1.0f);
        if (w->slipRatio() < -0.6f || w->slipRatio() > 0.6f) past = std::max(past, 0.9f);
        slide = std::max(slide, past * std::clamp((w->slideSpeed() - 2.0f) / 2.0f, 0.0f, 1.0f));
    }
    return slide;
}

// The engine note follows the revs, sweeping wider the higher they go, and grows louder as the
// engine works; the tyres scrub while they slide, the air rushes at speed, and the springs thump on
// a hard landing. All under the player's volume.
void VehicleController::updateEngineSound() {
    SceneObject* sounds = object().findChild("All Audio Sources");
    if (!sounds || !sounds->live()) return;
    float revs = engineRpm_ / std::max(def.redlineRpm, 1.0f);
    float sliding = tyreScrub();
    float rush = std::clamp((speed() - 8.0f) / 25.0f, 0.0f, 1.0f);
    for (AudioSource* a : sounds->getComponentsInChildren<AudioSource>()) {
        if (a->clip == "engine") {
            a->pitch = enginePitch(revs);
            a->volume = (0.45f + 0.55f * load_);
        } else if (a->clip == "skid") {
            a->volume = 0.8f * sliding;
        } else if (a->clip == "wind") {
            a->volume = 0.6f * rush;
        } else if (a->clip == "thump" && landings_ != thumped_) {
            if (lastLanding_ > 2.5f) {
                a->volume = std::clamp(lastLanding_ / 7.0f, 0.3f, 1.0f);
                a->play();
            }
        }
    }
    thumped_ = landings_;
}

float VehicleController::enginePitch(float revs) {
    // Idle at half pitch; about 1.6 times higher from just after a change up to the next one.
    return 0.5f + 2.3f * std::pow(std::max(revs - 0.3f, 0.0f), 1.6f);
}

} // namespace eng
