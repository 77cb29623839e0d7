#include "platform/render/Mesh.h"

#include <cmath>

namespace eng {

// The cache starts at version 0 and a mesh at 1, so the first call computes. A mesh without
// vertices gets a zero box at the origin.
const Mesh::Bounds& Mesh::bounds() const {
    if (boundsVersion_ == version) return bounds_;
    Bounds b;
    if (!vertices.empty()) b.min = b.max = vertices.front().position;
    for (const Vertex& v : vertices) {
        b.min = glm::min(b.min, v.position);
        b.max = glm::max(b.max, v.position);
    }
    bounds_ = b;
    boundsVersion_ = version;
    return bounds_;
}

std::shared_ptr<Mesh> Mesh::box(glm::vec3 size) {
    auto m = std::make_shared<Mesh>();
    m->name = "box";
    glm::vec3 h = size * 0.5f;
    const glm::vec3 n[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const glm::vec3& nn : n) {
        // u only has to be perpendicular to the normal; v = n x u then makes u, v, n right-handed,
        // so corners 0, 1, 2 wind counter-clockwise.
        glm::vec3 u = std::abs(nn.y) > 0.5f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
        glm::vec3 v = glm::cross(nn, u);
        unsigned base = unsigned(m->vertices.size());
        const float s[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (auto& c : s) {
            glm::vec3 p = (nn + u * c[0] + v * c[1]) * h;
            m->vertices.push_back({p, nn, {c[0] * 0.5f + 0.5f, c[1] * 0.5f + 0.5f}});
        }
        for (unsigned i : {0u, 1u, 2u, 0u, 2u, 3u})
            m->indices.push_back(base + i);
    }
    return m;
}

std::shared_ptr<Mesh> Mesh::sphere(float radius, int seg) {
    auto m = std::make_shared<Mesh>();
    m->name = "sphere";
    for (int i = 0; i <= seg; ++i) {
        float th = float(M_PI) * i / seg;
        // The last column repeats the first one's positions so that the texture's u can reach 1 at
        // the seam.
        for (int j = 0; j <= seg; ++j) {
            float ph = 2.0f * float(M_PI) * j / seg;
            glm::vec3 n(std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph));
            m->vertices.push_back({n * radius, n, {float(j) / seg, float(i) / seg}});
        }
    }
    for (int i = 0; i < seg; ++i)
        for (int j = 0; j < seg; ++j) {
            // A row holds seg + 1 vertices: with seg 16, cell (1, 2) has a = 19 and b = 36, one
            // row down.
            unsigned a = i * (seg + 1) + j, b = a + seg + 1;
            // Counter-clockwise seen from outside, like the other shapes.
            for (unsigned k : {a, a + 1, b, a + 1, b + 1, b})
                m->indices.push_back(k);
        }
    return m;
}

std::shared_ptr<Mesh> Mesh::quad(glm::vec2 size) {
    auto m = std::make_shared<Mesh>();
    m->name = "quad";
    glm::vec2 h = size * 0.5f;
    glm::vec3 n(0, 1, 0);
    m->vertices = {{{-h.x, 0, -h.y}, n, {0, 0}},
                   {{h.x, 0, -h.y}, n, {1, 0}},
                   {{h.x, 0, h.y}, n, {1, 1}},
                   {{-h.x, 0, h.y}, n, {0, 1}}};
    m->indices = {0, 2, 1, 0, 3, 2};
    return m;
}

} // namespace eng
