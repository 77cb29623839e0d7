// The handling figures of every vehicle on every surface, as the handling benchmark measures them,
// held to their goals with a margin.
#include "../../bench/HandlingRig.h"
#include "data/VehicleCatalogue.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace {

using content::Surface;
using handling::Handling;

constexpr Surface kSurfaces[] = {Surface::Road, Surface::Grass, Surface::Mud, Surface::Rock, Surface::Snow};

// Measured once for the whole suite: every vehicle on every surface.
const Handling& figures(int vehicle, Surface s) {
    static std::map<std::pair<int, Surface>, Handling> measured;
    auto key = std::make_pair(vehicle, s);
    auto it = measured.find(key);
    if (it == measured.end()) it = measured.emplace(key, handling::measure(vehicle, s)).first;
    return it->second;
}

struct Bound {
    const char* what;
    Surface surface;
    std::function<float(const Handling& on, const Handling& road)> figure;
    float least, most;
};

} // namespace

TEST(Handling, EveryVehicleOnEverySurfaceMeetsItsGoals) {
    const float kNone = 1e9f;
    const Bound bounds[] = {
        // Goals: every vehicle within 20 m from 60 km/h on the road; mud at most 65 % of the road's
        // top speed and at least 1.5 times its stop; grass at most 85 % and 1.2 times.
        {"stop from 60 km/h (m)", Surface::Road, [](const Handling& h, const Handling&) { return h.stop60; },
         5, 18.5f},
        {"mud top speed / road", Surface::Mud,
         [](const Handling& h, const Handling& r) { return h.top / r.top; }, 0.3f, 0.62f},
        {"mud stop / road", Surface::Mud,
         [](const Handling& h, const Handling& r) { return h.stop60 / r.stop60; }, 1.6f, kNone},
        {"grass top speed / road", Surface::Grass,
         [](const Handling& h, const Handling& r) { return h.top / r.top; }, 0.5f, 0.8f},
        {"grass stop / road", Surface::Grass,
         [](const Handling& h, const Handling& r) { return h.stop60 / r.stop60; }, 1.3f, kNone},
        {"rock lateral grip / road", Surface::Rock,
         [](const Handling& h, const Handling& r) { return h.lateralG / r.lateralG; }, 0.5f, 0.85f},
        // The tyres: the grip peaks between 6 and 10 degrees of slip; a lift-off on full lock at 70
        // km/h takes the rear past its peak, and the car straightens when the wheel is let go; the
        // handbrake swings it round.
        {"slip angle at the lateral peak (°)", Surface::Road,
         [](const Handling& h, const Handling&) { return h.peakAngle; }, 6.0f, 10.0f},
        {"lateral grip on the road (g)", Surface::Road,
         [](const Handling& h, const Handling&) { return h.lateralG; }, 0.9f, 1.3f},
        {"rear slip after a lift-off / its peak", Surface::Road,
         [](const Handling& h, const Handling&) { return h.liftOffRear / h.liftOffPeak; }, 1.05f, 3.0f},
        {"rear slip after a lift-off / the slip at the lateral peak", Surface::Road,
         [](const Handling& h, const Handling&) { return h.liftOffRear / h.peakAngle; }, 1.03f, 3.0f},
        {"recovers from the lift-off", Surface::Road,
         [](const Handling& h, const Handling&) { return h.recovered ? 1.0f : 0.0f; }, 1, 1},
        {"recovers from the lift-off on gravel", Surface::Rock,
         [](const Handling& h, const Handling&) { return h.recovered ? 1.0f : 0.0f; }, 1, 1},
        {"handbrake turn from 50 km/h in 2 s (°)", Surface::Road,
         [](const Handling& h, const Handling&) { return h.handbrakeTurn; }, 90, 240},
        {"turning circle (m)", Surface::Road, [](const Handling& h, const Handling&) { return h.circle; }, 7,
         14},
    };
    for (int v = 0; v < data::vehicleCount(); ++v) {
        const Handling& road = figures(v, Surface::Road);
        for (const Bound& b : bounds) {
            float x = b.figure(figures(v, b.surface), road);
            EXPECT_GE(x, b.least) << data::vehicle(v).garageName << ": " << b.what;
            EXPECT_LE(x, b.most) << data::vehicle(v).garageName << ": " << b.what;
        }
        // Snow has the least grip of all, by a margin.
        for (Surface s : kSurfaces) {
            if (s == Surface::Snow) continue;
            EXPECT_LT(figures(v, Surface::Snow).lateralG, 0.92f * figures(v, s).lateralG)
                << data::vehicle(v).garageName << " on " << content::surfaceName(s);
        }
    }
}

// The garage's ratings show on the road: more power, quicker to 100 km/h and faster at the top; more
// control, more grip.
TEST(Handling, TheRatingsShowInAccelerationTopSpeedAndGrip) {
    const auto& r = data::garageRatings();
    for (int a = 0; a < data::vehicleCount(); ++a)
        for (int b = 0; b < data::vehicleCount(); ++b) {
            const Handling& ha = figures(a, Surface::Road);
            const Handling& hb = figures(b, Surface::Road);
            if (r[a].power > r[b].power + 0.05f) {
                EXPECT_LT(ha.to100, hb.to100) << a << " vs " << b;
                EXPECT_GT(ha.top, hb.top + 3.0f) << a << " vs " << b;
            }
            if (r[a].control > r[b].control + 0.05f) {
                EXPECT_GT(ha.lateralG, hb.lateralG) << a << " vs " << b;
            }
        }
}
