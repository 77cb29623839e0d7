#pragma once
#include <memory>
#include <string>

namespace eng {

// A texture by name (synthesised on the desktop) or a render target the renderer draws into.
struct Texture {
    std::string name;
    int width = 0, height = 0;
    virtual ~Texture() = default;
};

struct RenderTexture : Texture {
    int depthBits = 16;
    bool powerOfTwo = false;
    bool transient = false;
    bool released = false;
    unsigned backendHandle = 0; // the GL backend's framebuffer texture, 0 headless
    RenderTexture(int w, int h, int depth) {
        width = w;
        height = h;
        depthBits = depth;
    }
};

using TexturePtr = std::shared_ptr<Texture>;
using RenderTexturePtr = std::shared_ptr<RenderTexture>;

} // namespace eng
