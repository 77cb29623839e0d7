// How each vehicle handles on each surface, headless in the real hills scene (see HandlingRig.h).
// Prints one table.
//
// Usage: handling [VEHICLE...]   (garage indices; all five by default)
#include "HandlingRig.h"
#include "data/VehicleCatalogue.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string orDash(float v, const char* fmt) {
    if (v < 0) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> vehicles;
    for (int i = 1; i < argc; ++i)
        vehicles.push_back(std::atoi(argv[i]));
    if (vehicles.empty())
        for (int i = 0; i < data::vehicleCount(); ++i)
            vehicles.push_back(i);
    const content::Surface surfaces[] = {content::Surface::Road, content::Surface::Grass,
                                         content::Surface::Mud, content::Surface::Rock,
                                         content::Surface::Snow};
    std::printf(
        "| vehicle | surface | 0-50 km/h (s) | 0-100 km/h (s) | top (km/h) | 60-0 (m) | lateral (g) | "
        "slip at peak (°) | lift-off rear slip (°) | recovers | handbrake turn in 2 s (°) | turning "
        "circle (m) |\n|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    std::string notes;
    for (int v : vehicles) {
        for (content::Surface s : surfaces) {
            const handling::Handling h = handling::measure(v, s);
            std::printf("| %s | %s | %s | %s | %.0f | %.1f | %.2f | %.1f | %.1f | %s | %.0f | %.1f |\n",
                        data::vehicle(v).garageName, content::surfaceName(s), orDash(h.to50, "%.1f").c_str(),
                        orDash(h.to100, "%.1f").c_str(), h.top, h.stop60, h.lateralG, h.peakAngle,
                        h.liftOffRear, h.recovered ? "yes" : "no", h.handbrakeTurn, h.circle);
            std::fflush(stdout);
            if (s == content::Surface::Road) {
                notes += std::string(data::vehicle(v).garageName) + ":";
                for (float r : h.noteRise) {
                    char buf[16];
                    std::snprintf(buf, sizeof buf, " %.2f", r);
                    notes += buf;
                }
                notes += "\n";
            }
        }
    }
    std::printf("\nengine note, highest over lowest pitch in each gear from second up, on the road:\n%s",
                notes.c_str());
    return 0;
}
