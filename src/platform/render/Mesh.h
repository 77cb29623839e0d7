#pragma once
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

namespace eng {

struct Vertex {
    glm::vec3 position;
    glm::vec3 normal;
    glm::vec2 uv;
    glm::vec4 color{1.0f};
};

// Triangles on the CPU; the GL backend uploads them once (uploadedVersion) and again after a change.
struct Mesh {
    std::string name;
    std::vector<Vertex> vertices;
    std::vector<unsigned> indices;
    unsigned version = 1;
    unsigned backendHandle = 0;

    // Object-space box around the vertices; recomputed when `version` changes.
    struct Bounds {
        glm::vec3 min{0.0f}, max{0.0f};
    };
    const Bounds& bounds() const;

    static std::shared_ptr<Mesh> box(glm::vec3 size);
    static std::shared_ptr<Mesh> sphere(float radius, int segments = 16);
    static std::shared_ptr<Mesh> quad(glm::vec2 size); // in XZ, facing +Y

  private:
    mutable Bounds bounds_;
    mutable unsigned boundsVersion_ = 0;
};

using MeshPtr = std::shared_ptr<Mesh>;

} // namespace eng
