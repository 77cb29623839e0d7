#include "replay/ContentHash.h"
#include "content/Levels.h"
#include "content/Track.h"
#include "data/LevelTable.h"
#include "data/VehicleCatalogue.h"
#include "platform/engine/Engine.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/vehicle/VehicleDef.h"
#include "replay/Replay.h"

#include <mutex>

namespace replay {

namespace {

void addTrack(Hasher& h, content::DrivingKind kind) {
    const content::Track& t = content::track(kind);
    const content::TrackSettings& s = t.settings;
    h.add(s.seed);
    h.add(s.waypointCount);
    h.add(s.gridSize);
    h.add(s.terrainSize);
    h.add(t.grid);
    h.add(t.cell);
    h.add(t.origin);
    // The arrays go in as raw memory, so a height that differs in its last bit already counts as
    // other ground.
    h.bytes(t.heights.data(), t.heights.size() * sizeof(float));
    h.bytes(t.waypoints.data(), t.waypoints.size() * sizeof(glm::vec3));
    h.bytes(t.path.data(), t.path.size() * sizeof(glm::vec3));
    for (const content::Lake& l : t.lakes) {
        h.add(l.centre);
        h.add(l.radius);
    }
    for (const content::SpawnPoint& p : content::spawnLayout(t, kind)) {
        h.add(p.position);
        h.add(p.yaw);
    }
    // Only the levels driven on this track are added. The lead-in and checkpoints enter the hash
    // here alone; staticPart's own pass over the levels does not have them.
    for (const data::Level& l : data::levels())
        if (l.kind == kind)
            for (int v :
                 {l.firstWaypoint, l.spawnEntry, l.destinationEntry, l.leadIn, l.checkpoints, int(l.route)})
                h.add(v);
}

void addVehicle(Hasher& h, const eng::VehicleDef& d) {
    for (float f : {d.mass, d.engineForce, d.brakeForce, d.maxSteerAngle, d.steerSpeed, d.grip, d.topSpeed,
                    d.reverseSpeed, d.airDrag, d.rollingResistance, d.rollInfluence, d.wheelRadius,
                    d.suspensionRestLength, d.suspensionTravel, d.suspensionStiffness,
                    d.suspensionCompression, d.suspensionRelaxation})
        h.add(f);
    for (float f : {d.powerSpeed, d.rearDriveShare, d.rearBrakeShare, d.engineBraking})
        h.add(f);
    for (const eng::TyreDef& t : {d.tyre, d.rearTyre})
        for (float f : {t.peakSlipAngle, t.peakSlipRatio, t.slideShare, t.fallOff, t.longitudinalShare,
                        t.gripShare, t.loadSensitivity, t.inertia, t.crawlSpeed, t.loadLag})
            h.add(f);
    h.add(d.frontDrive);
    h.add(d.rearDrive);
    h.add(d.chassisSize);
    h.add(d.centerOfMass);
    for (const glm::vec3& w : d.wheelPositions)
        h.add(w);
}

// The ground takes a while to hash and never changes within a process.
std::uint64_t staticPart() {
    static std::once_flag once;
    static std::uint64_t value = 0;
    std::call_once(once, [] {
        Hasher h;
        h.add(kSimulationVersion);
        for (const data::Level& l : data::levels()) {
            h.add(l.number);
            h.add(l.kind);
            h.add(l.firstWaypoint);
            h.add(l.minutes);
            h.add(l.seconds);
            h.add(l.local);
            h.add(l.spawnEntry);
            h.add(l.destinationEntry);
            h.add(l.route);
        }
        // A level's own ground follows from its file and the code (whose changes move the simulation
        // version), so its inputs stand for it.
        for (const data::Level& l : data::levels()) {
            const data::LevelGround& g = l.ground;
            h.add(int(g.points.size()));
            for (const auto& p : g.points)
                h.add(glm::vec2(p[0], p[1]));
            h.add(g.halfWidth);
            h.add(g.banking);
            for (const data::RouteFeature& f : g.features)
                for (float v : {float(f.kind), f.atWaypoint, f.length, f.size})
                    h.add(v);
        }
        for (const eng::VehicleDef& d : data::garageVehicles())
            addVehicle(h, d);
        addTrack(h, content::DrivingKind::Hills);
        addTrack(h, content::DrivingKind::Mountains);
        value = h.h;
    });
    return value;
}

} // namespace

std::uint64_t contentHash(eng::Engine& engine) {
    Hasher h;
    h.add(staticPart());
    // These belong to the engine passed in and can differ between engines, so they stay out of the
    // cached part.
    h.add(engine.time().fixedDeltaTime);
    h.add(engine.time().maxPhysicsStepsPerFrame);
    h.add(engine.physics().gravity());
    return h.h;
}

} // namespace replay
