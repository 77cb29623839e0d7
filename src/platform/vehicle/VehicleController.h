#pragma once
#include "platform/core/Component.h"
#include "platform/input/Input.h"
#include "platform/vehicle/VehicleDef.h"

#include <memory>
#include <vector>

class btRaycastVehicle;
class btVehicleRaycaster;
struct btWheelInfo;

namespace eng {

class Rigidbody;
class WheelProbe;

// The player's drivable vehicle: a raycast vehicle on the rigid body of its object, driven by the
// WheelProbes among its children. It reads the player's driving axes, or the autopilot's when one
// drives. Its own sounds sit under the child "All Audio Sources", switched off at start when whoever
// placed the vehicle handed it `soundsOn` = false.
//
// Throttle in -1..1 (negative drives backwards; against the motion it brakes first), brake 0..1,
// handbrake locks the rear wheels. Making the body kinematic freezes the vehicle where it stands;
// releasing it drives on from there.
class VehicleController : public Component {
  public:
    VehicleController();
    ~VehicleController() override;

    VehicleDef def;
    bool autopilot = false; // when set, drives with the autopilot's axes instead of the player's
    bool soundsOn = true;   // read when it starts: false keeps its own sounds off
    // Held at the start line: brakes on and no drive, whatever the axes say (they are still read,
    // so the driver's input is there the moment it is let go).
    bool held = false;

    void setAutopilotInput(VehicleAxes axes);
    const VehicleAxes& autopilotInput() const { return autopilotInput_; }
    // The axes it drove with in the last step.
    const VehicleAxes& appliedInput() const { return applied_; }

    float speed() const;        // m/s, any direction
    float forwardSpeed() const; // m/s along the vehicle's forward, negative backwards
    float engineRpm() const { return engineRpm_; }
    int gear() const { return gear_; }         // 1.. forward, -1 reverse
    float engineLoad() const { return load_; } // 0..1: how hard the engine works
    bool shifting() const { return shiftLeft_ > 0.0f; }
    int shifts() const { return shifts_; } // gear changes so far
    // Downward speed (m/s) of the last touchdown after time in the air, and how many there were.
    float lastLanding() const { return lastLanding_; }
    int landings() const { return landings_; }
    // Seconds the last touchdown had been in the air, and whether it came down on its wheels.
    float lastAirTime() const { return lastAirTime_; }
    bool landedUpright() const { return landedUpright_; }
    bool isGrounded() const; // any wheel on the ground
    // How hard the tyres slide, 0..1, as the skid sound plays it.
    float tyreScrub() const;
    // The engine note's pitch at a share of the redline.
    static float enginePitch(float revs);
    // Degrees the front wheels turn to on full lock at a road speed (m/s): less at speed.
    float steerLimit(float speed) const;
    int groundedWheels() const;
    Rigidbody* body() const;
    const std::vector<WheelProbe*>& wheels() const { return wheels_; }

    // Puts the vehicle at a pose at rest (recovery, respawn), in first gear at idle.
    void placeAt(glm::vec3 position, glm::quat rotation);

    void onStart() override;
    void onEnable() override;
    void onDisable() override;
    void onPhysicsStep() override;
    void onFrame() override;

    // Wheels call this as they come and go; the vehicle binds its wheels again at its next step.
    void wheelsChanged(WheelProbe* leaving = nullptr);
    const btWheelInfo* wheelInfo(int index) const;

  private:
    class Raycast;
    bool heard_ = true;
    bool ensureVehicle();
    void wheelsTurned(float dt);
    void destroyVehicle();
    void drive(const VehicleAxes& in, float dt);
    void feelGround();
    float gearPull(int gear) const;
    float torqueShape(float rpm) const;
    float gearRpm(int gear, float v) const;
    void shiftGears(float v, float throttle, float dt);
    void watchLanding(float dt);
    void gripGround(float dt);
    struct TyreImpulse;
    TyreImpulse tyreStep(WheelProbe& w, float dt, float massShare);
    void spinInAir(WheelProbe& w, float dt);
    void shareAxleSpin();
    float drivenWheelSpeed() const;
    void updateWheelObjects();
    void updateEngineSound();

    VehicleAxes autopilotInput_;
    VehicleAxes applied_;
    std::unique_ptr<btVehicleRaycaster> raycaster_;
    std::unique_ptr<btRaycastVehicle> vehicle_;
    std::vector<WheelProbe*> wheels_;
    Ref<Rigidbody> body_;
    unsigned bodySerial_ = 0;
    bool rebind_ = true;
    bool warned_ = false;
    float steer_ = 0.0f; // current front wheel angle, degrees
    float engineRpm_ = 800.0f;
    int gear_ = 1;
    float load_ = 0.0f;
    float shiftLeft_ = 0.0f; // s of the current gear change still to go
    float inGear_ = 0.0f;    // s since the last change
    int shifts_ = 0;
    float airTime_ = 0.0f;
    float fallSpeed_ = 0.0f;
    float lastLanding_ = 0.0f;
    float lastAirTime_ = 0.0f;
    bool landedUpright_ = true;
    int landings_ = 0;
    float spinLimit_ = 30.0f; // m/s the driven treads may reach in the gear engaged (the rev limiter)
    int thumped_ = 0;
};

} // namespace eng
