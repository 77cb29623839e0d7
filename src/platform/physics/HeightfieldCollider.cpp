#include "platform/physics/HeightfieldCollider.h"
#include "platform/core/Runtime.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <algorithm>
#include <btBulletCollisionCommon.h>
#include <cmath>
#include <cstring>
#include <list>
#include <mutex>

namespace eng {

namespace {

// A level's ground is checked again and again in one process (a server's verifier, restarts): its
// shape, with the search grid Bullet lays over it, is made once for the same heights and size and
// shared by every world that uses it. Kept for every level a process plays (a level's track is kept
// anyway, and its shape is about the size of its heights).
struct KeptGround {
    int columns, rows;
    glm::vec2 size;
    glm::vec3 scaling;
    std::vector<float> heights; // Bullet reads them in place
    std::unique_ptr<btHeightfieldTerrainShape> shape;
};
std::mutex keptMutex;
std::list<std::shared_ptr<KeptGround>> kept; // the last few used, the latest first
constexpr std::size_t kKeptGrounds = 40;

} // namespace

bool HeightfieldCollider::valid() const {
    return columns >= 2 && rows >= 2 && size.x > 0.0f && size.y > 0.0f &&
           heights.size() == std::size_t(columns) * std::size_t(rows);
}

float HeightfieldCollider::heightAtGrid(float column, float row) const {
    column = std::clamp(column, 0.0f, float(columns - 1));
    row = std::clamp(row, 0.0f, float(rows - 1));
    // Stopping one short of the last sample keeps ix + 1 inside the grid. With 5 columns, column 4
    // gives ix = 3 and fx = 1.
    int ix = std::min(int(column), columns - 2);
    int iz = std::min(int(row), rows - 2);
    float fx = column - float(ix), fz = row - float(iz);
    auto h = [&](int x, int z) { return heights[std::size_t(z) * columns + x]; };
    // Each cell is split along the diagonal from (x+1, z) to (x, z+1), as Bullet splits it, so this
    // is the very surface the wheels drive on.
    if (fx + fz <= 1.0f)
        return h(ix, iz) + fx * (h(ix + 1, iz) - h(ix, iz)) + fz * (h(ix, iz + 1) - h(ix, iz));
    return h(ix + 1, iz + 1) + (1.0f - fx) * (h(ix, iz + 1) - h(ix + 1, iz + 1)) +
           (1.0f - fz) * (h(ix + 1, iz) - h(ix + 1, iz + 1));
}

std::optional<float> HeightfieldCollider::heightAt(float x, float z) const {
    if (!valid()) return std::nullopt;
    // Upright terrain only: the object may be moved and scaled, not tilted.
    const Transform& t = transform();
    // World y can be 0 here because on upright terrain it does not affect local x and z.
    glm::vec3 local = glm::vec3(t.worldToLocal() * glm::vec4(x, 0.0f, z, 1.0f)) - center;
    float column = local.x / size.x * float(columns - 1);
    float row = local.z / size.y * float(rows - 1);
    // A small tolerance, in cells, keeps rounding from rejecting points on the border;
    // heightAtGrid clamps them back.
    constexpr float kEdge = 1e-4f;
    if (column < -kEdge || row < -kEdge || column > float(columns - 1) + kEdge ||
        row > float(rows - 1) + kEdge)
        return std::nullopt;
    float h = heightAtGrid(column, row);
    return t.transformPoint(glm::vec3(local.x, h, local.z) + center).y;
}

GroundMaterial HeightfieldCollider::groundAt(glm::vec3 point) const {
    if (!valid() || materialIndex.size() != heights.size()) return ground;
    glm::vec3 local = glm::vec3(transform().worldToLocal() * glm::vec4(point, 1.0f)) - center;
    // Rounding picks the nearest sample: column 2.6 reads the material of sample 3.
    int column = std::clamp(int(std::lround(local.x / size.x * float(columns - 1))), 0, columns - 1);
    int row = std::clamp(int(std::lround(local.z / size.y * float(rows - 1))), 0, rows - 1);
    std::uint8_t i = materialIndex[std::size_t(row) * columns + column];
    return i < materials.size() ? materials[i] : ground;
}

ShapeBuild HeightfieldCollider::makeShape(glm::vec3 scale) const {
    ShapeBuild b;
    if (!valid()) {
        log().warn("HeightfieldCollider on '" + name() + "': " + std::to_string(heights.size()) +
                   " heights for a grid of " + std::to_string(columns) + " x " + std::to_string(rows) +
                   " over " + std::to_string(size.x) + " x " + std::to_string(size.y) + " m; no terrain");
        b.shape = std::make_unique<btEmptyShape>();
        b.offset = center * scale;
        return b;
    }
    auto [lo, hi] = std::minmax_element(heights.begin(), heights.end());
    float minH = *lo, maxH = *hi;
    if (maxH - minH < 1e-3f) maxH = minH + 1e-3f;
    float cellX = size.x / float(columns - 1), cellZ = size.y / float(rows - 1);
    const glm::vec3 scaling(cellX * std::abs(scale.x), std::abs(scale.y), cellZ * std::abs(scale.z));
    std::lock_guard lock(keptMutex);
    auto same = std::find_if(kept.begin(), kept.end(), [&](const auto& k) {
        return k->columns == columns && k->rows == rows && k->size == size && k->scaling == scaling &&
               k->heights.size() == heights.size() &&
               std::memcmp(k->heights.data(), heights.data(), heights.size() * sizeof(float)) == 0;
    });
    if (same == kept.end()) {
        auto k = std::make_shared<KeptGround>(KeptGround{columns, rows, size, scaling, heights, nullptr});
        k->shape = std::make_unique<btHeightfieldTerrainShape>(columns, rows, k->heights.data(), minH, maxH,
                                                               1, false);
        k->shape->setLocalScaling(btVector3(scaling.x, scaling.y, scaling.z));
        k->shape->buildAccelerator();
        kept.push_front(std::move(k));
        if (kept.size() > kKeptGrounds) kept.pop_back();
    } else if (same != kept.begin()) {
        kept.splice(kept.begin(), kept, same);
    }
    // Held with the heights it reads, for as long as any world uses it.
    b.common = std::shared_ptr<btCollisionShape>(kept.front(), kept.front()->shape.get());
    // Bullet centres the shape on its bounds; the object's origin is sample (0, 0) at height 0.
    b.offset = (center + glm::vec3(size.x * 0.5f, (minH + maxH) * 0.5f, size.y * 0.5f)) * scale;
    return b;
}

} // namespace eng
