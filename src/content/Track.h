#pragma once
#include "data/LevelTable.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

// The ground of a driving scene: a heightfield with a closed-loop route carved into it as a drivable
// track, and lakes beside the track. Everything follows from the settings and their seed.
namespace content {

struct TrackSettings {
    unsigned seed = 1;
    int waypointCount = 152;
    float waypointSpacing = 25.0f; // metres along the route
    int gridSize = 513;            // heightfield samples per side
    float terrainSize = 1800.0f;   // metres per side, centred on the origin
    float hillAmplitude = 22.0f;   // metres
    float hillWavelength = 420.0f; // metres
    float ridgeAmplitude = 0.0f;   // extra height away from the loop, for mountains
    float maxGrade = 0.08f;        // rise per metre along the track
    float trackHalfWidth = 7.0f;
    float shoulder = 14.0f;   // blend from the track to the wild terrain
    float loopWobble = 0.16f; // how far the loop departs from a circle
    float loopDetail = 0.0f;  // smaller bends on top of the wobble, as a share of the radius
    int loopDetailLobes = 9;  // how many of them round the loop
    int lakeEvery = 24;       // a lake beside every n-th waypoint (0: none)
    float lakeOffset = 38.0f; // from the route's centre line
    float lakeRadius = 14.0f;
    float borderWidth = 70.0f;  // the ground rises into a wall over this much of each edge
    float borderHeight = 90.0f; // metres the wall stands above the ground inside it
    float bumpHeight = 0.09f;   // metres of small bumps off the road
    float mudShare = 0.14f;     // about this share of the open ground is mud
    float rockSlope = 0.7f;     // rise per metre above which the ground is bare rock
    // A route of its own: the closed centre line through these control points (x, z), in driving
    // order, waypoint 0 at the first. Empty: the wobbly loop the seed shapes.
    std::vector<glm::vec2> routePoints;
    std::vector<data::RouteFeature> features; // along the route, by waypoint
    float maxBank = 0.0f;                     // the steepest cross-fall of a bend, rise per metre
    float bankPerTurn = 6.0f;                 // cross-fall per rad/m of the bend's turn, up to maxBank
};

// What the ground is made of, sample by sample: tyres grip and roll differently on each, and the
// terrain's looks follow it. Snow lies only where a level's look has it, over the scene's own map.
enum class Surface : std::uint8_t { Road, Grass, Mud, Rock, Snow };
inline constexpr int kSurfaceCount = 5;

struct Lake {
    glm::vec3 centre; // on the water surface
    float radius;
};

// Shallow water across the road: it slows a vehicle and splashes, but is no lake.
struct Ford {
    glm::vec3 centre; // on the water surface
    glm::vec2 along;  // unit direction of the road through it
    float halfLength; // metres along the road
    float halfWidth;  // metres across it
};

struct Track {
    TrackSettings settings;
    int grid = 0;
    float cell = 0;             // metres between samples
    float origin = 0;           // world x and z of sample (0, 0)
    std::vector<float> heights; // grid * grid, row z, column x
    // grid * grid like `heights`: the surface around each sample (half a cell each way).
    std::vector<Surface> surfaces;
    float minHeight = 0, maxHeight = 0;
    std::vector<glm::vec3> waypoints; // on the track surface, in route order
    std::vector<glm::vec3> path;      // the dense centre line (about 2 m apart), closed
    std::vector<Lake> lakes;
    std::vector<Ford> fords;
    std::vector<float> halfWidths;      // the road's half width at each point of `path`
    std::vector<data::RouteZone> zones; // the scenery beside the route; empty: the scene's own

    float heightAt(float x, float z) const; // bilinear, clamped at the edges
    float sample(int ix, int iz) const { return heights[std::size_t(iz) * grid + ix]; }
    Surface surface(int ix, int iz) const { return surfaces[std::size_t(iz) * grid + ix]; }
    Surface surfaceAt(float x, float z) const; // of the nearest sample, clamped at the edges
    // Metres from (x, z) to the nearest edge of the terrain (negative outside it).
    float fromEdge(float x, float z) const;
    // How far in from each edge the ground is still open, before the border wall begins.
    float playableHalfSize() const { return settings.terrainSize * 0.5f - settings.borderWidth; }
    glm::vec3 onGround(float x, float z, float lift = 0.0f) const { return {x, heightAt(x, z) + lift, z}; }
    // Unit direction of travel at waypoint i (towards i + 1).
    glm::vec3 direction(int i) const;
    // The point `metres` before waypoint i along the route, on the ground.
    glm::vec3 before(int i, float metres, float lift = 0.0f) const;
    // A point beside waypoint i: `side` metres to the right (negative: left) of the direction of travel.
    glm::vec3 beside(int i, float side, float lift = 0.0f) const;
    int count() const { return int(waypoints.size()); }
    // Shapes a round hill of `height` metres above `base` at (x, z), for off-road goals: gentle
    // within `radius`, blended back into the terrain over `blend` metres.
    void shapeHill(glm::vec2 centre, float base, float height, float radius, float blend);
};

Track generateTrack(const TrackSettings& settings);

} // namespace content
