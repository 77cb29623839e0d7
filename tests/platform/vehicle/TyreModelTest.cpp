#include "platform/vehicle/TyreModel.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace eng;

namespace {

// The slip at which a pure slip curve peaks, found by walking along it.
float peakOf(float (*force)(const TyreDef&, float), const TyreDef& t, float upTo) {
    float best = 0, at = 0;
    for (float s = 0; s <= upTo; s += upTo / 4000)
        if (force(t, s) > best) best = force(t, s), at = s;
    return at;
}

float lateral(const TyreDef& t, float angle) {
    return -tyreForce(t, 0, angle, 5000, 1).lateral;
}
float longitudinal(const TyreDef& t, float ratio) {
    return tyreForce(t, ratio, 0, 5000, 1).longitudinal;
}

} // namespace

// Each way of slipping rises to a peak and falls beyond it to the sliding share, for the front and
// the rear tyre alike.
TEST(TyreModel, ForceRisesToAPeakAndFallsBeyondIt) {
    struct Case {
        const char* name;
        TyreDef tyre;
    };
    const Case cases[] = {{"front", TyreDef{}}, {"rear", rearTyreOf(TyreDef{})}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TyreDef& t = c.tyre;
        float angle = peakOf(lateral, t, 1.2f);
        EXPECT_GE(angle * 57.3f, 6.0f);
        EXPECT_LE(angle * 57.3f, 10.0f);
        EXPECT_NEAR(lateral(t, angle), 5000, 50) << "the peak is the load times the grip";
        EXPECT_LT(lateral(t, 3 * angle), 0.95f * lateral(t, angle)) << "falls past the peak";
        EXPECT_GT(lateral(t, 1.2f), (t.slideShare - 0.01f) * lateral(t, angle)) << "and slides on";
        EXPECT_NEAR(lateral(t, -angle), -lateral(t, angle), 1e-3f) << "the same either way";

        float ratio = peakOf(longitudinal, t, 1.0f);
        EXPECT_NEAR(ratio, t.peakSlipRatio, 0.01f);
        EXPECT_NEAR(longitudinal(t, ratio), 5000 * t.longitudinalShare, 50.0f);
        EXPECT_LT(longitudinal(t, 1.0f), 0.95f * longitudinal(t, ratio)) << "a spinning wheel pulls less";
        EXPECT_LT(-longitudinal(t, -1.0f), 0.95f * longitudinal(t, ratio)) << "a locked wheel stops less";
    }
}

// Braking or driving takes from cornering: the force never leaves the ellipse of the two peaks.
TEST(TyreModel, DrivingAndCorneringShareOneGrip) {
    TyreDef t;
    const float load = 4000, grip = 0.8f;
    for (float ratio : {-1.0f, -0.2f, -0.11f, -0.05f, 0.0f, 0.05f, 0.11f, 0.3f})
        for (float angle : {0.0f, 0.05f, 0.14f, 0.3f, 0.8f}) {
            TyreForce f = tyreForce(t, ratio, angle, load, grip);
            float x = f.longitudinal / (grip * load * t.longitudinalShare), y = f.lateral / (grip * load);
            EXPECT_LE(x * x + y * y, 1.0f + 1e-4f) << ratio << ", " << angle;
        }
    // At the lateral peak, braking at the longitudinal peak as well leaves less than 75 % of the
    // cornering force.
    TyreForce both = tyreForce(t, -t.peakSlipRatio, t.peakSlipAngle, load, grip);
    TyreForce turning = tyreForce(t, 0, t.peakSlipAngle, load, grip);
    EXPECT_LT(std::abs(both.lateral), 0.75f * std::abs(turning.lateral));
    // No load or no grip: no force.
    EXPECT_EQ(tyreForce(t, 0.1f, 0.1f, 0, grip).lateral, 0.0f);
    EXPECT_EQ(tyreForce(t, 0.1f, 0.1f, load, 0).longitudinal, 0.0f);
}
