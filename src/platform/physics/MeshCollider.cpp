/*
 * Copies the mesh into buffers the shape can keep reading, with scale applied to the vertices, and
 * builds a Bullet triangle mesh with a bounding volume tree.
 */
#include "platform/physics/MeshCollider.h"
#include "platform/core/Runtime.h"

#include <btBulletCollisionCommon.h>

namespace eng {

ShapeBuild MeshCollider::makeShape(glm::vec3 scale) const {
    ShapeBuild b;
    b.offset = center * scale;
    std::size_t triangles = indices.size() / 3;
    // One index past the vertices drops the whole mesh, since Bullet would read outside the
    // buffer.
    for (std::size_t i = 0; i < triangles * 3; ++i) {
        if (indices[i] >= vertices.size()) {
            log().warn("MeshCollider on '" + name() + "': index " + std::to_string(indices[i]) +
                       " is past its " + std::to_string(vertices.size()) + " vertices; triangles dropped");
            triangles = 0;
            break;
        }
    }
    if (triangles == 0) {
        // Nothing usable: an empty shape keeps the bookkeeping uniform.
        b.shape = std::make_unique<btEmptyShape>();
        return b;
    }
    b.floats.reserve(vertices.size() * 3);
    for (glm::vec3 v : vertices) {
        v *= scale;
        b.floats.insert(b.floats.end(), {v.x, v.y, v.z});
    }
    // Indices left over after the last full triangle are ignored: 8 indices make 2 triangles and
    // use 6.
    b.ints.assign(indices.begin(), indices.begin() + std::ptrdiff_t(triangles * 3));
    auto array = std::make_unique<btTriangleIndexVertexArray>(int(triangles), b.ints.data(),
                                                              3 * int(sizeof(int)), int(vertices.size()),
                                                              b.floats.data(), 3 * int(sizeof(float)));
    b.shape = std::make_unique<btBvhTriangleMeshShape>(array.get(), true);
    // The shape keeps a plain pointer to this array, so both travel together in the ShapeBuild.
    b.mesh = std::move(array);
    return b;
}

} // namespace eng
