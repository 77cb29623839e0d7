#pragma once
#include "content/Track.h"
#include "data/LevelTable.h"
#include "platform/core/Scene.h"
#include "platform/render/Mesh.h"

// What the ground of a driving scene looks like: terrain tiles with their colours and material
// weights baked into the vertices, the road as a smooth strip along the centre line that fades into
// the ground at its sides, and the plants and rocks standing about.
namespace content {

struct GroundPalette {
    glm::vec3 grass, grassLight, grassDry, dirt, mud, rock, snow, road;
    bool snowCaps;
    float snowLine = 1e6f; // metres above which snow lies as well
};
const GroundPalette& groundPalette(data::DrivingKind kind);
// The scene's palette in a level's look: its tint on the ground, its road and its snow line.
GroundPalette levelPalette(data::DrivingKind kind, const data::LevelLook& look);

// The visible terrain is a mesh at every `kTerrainStride`-th sample, in tiles of `kTileCells` cells.
inline constexpr int kTerrainStride = 4;
inline constexpr int kTileCells = 16;

eng::MeshPtr terrainTileMesh(const Track& t, const GroundPalette& pal, int tx, int tz);
// The height of that mesh at (x, z), as its triangles have it.
float terrainMeshHeight(const Track& t, float x, float z);
// The road between path points `from` and `to`.
eng::MeshPtr roadMesh(const Track& t, const GroundPalette& pal, int from, int to);
// Trees of three kinds, bushes, rocks and grass tufts under `parent`, away from the road and water,
// as many as the level's look asks for and thicker or thinner by the zones of the route.
void plantNature(eng::Scene& s, eng::SceneObject& parent, const Track& t, data::DrivingKind kind,
                 const data::LevelLook& look = {});

// A meadow `size` metres across around the parent's origin, `drop` metres below it: grass with
// detail, and trees, bushes, rocks and tufts standing back from a clear circle of `clear` metres where
// the vehicles stand.
void buildMeadow(eng::Scene& s, eng::SceneObject& parent, float size, float clear, float drop = 0.0f);

} // namespace content
