#include "platform/render/desktop/GlShaders.h"
#include "platform/core/Log.h"

#include <string>
#include <vector>

namespace eng::desktop {

SurfaceMode surfaceMode(const std::string& s) {
    if (s == "terrain") return SurfaceMode::Terrain;
    if (s == "unlit" || s == "sky") return SurfaceMode::Unlit;
    if (s == "water") return SurfaceMode::Water;
    if (s == "mirror") return SurfaceMode::Mirror;
    if (s == "marker") return SurfaceMode::Marker;
    return SurfaceMode::Lit;
}

namespace {

GLuint compile(GLenum type, const char* src, const char* name, Log& log) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
        std::vector<char> text(std::size_t(len > 1 ? len : 1));
        glGetShaderInfoLog(s, GLsizei(text.size()), nullptr, text.data());
        log.write(std::string("Shader '") + name + "' failed to compile: " + text.data());
        glDeleteShader(s);
        return 0;
    }
    return s;
}

} // namespace

GlProgram::GlProgram(const char* vertex, const char* fragment, const char* name, Log& log) {
    GLuint vs = compile(GL_VERTEX_SHADER, vertex, name, log);
    GLuint fs = compile(GL_FRAGMENT_SHADER, fragment, name, log);
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return;
    }
    id_ = glCreateProgram();
    glAttachShader(id_, vs);
    glAttachShader(id_, fs);
    glBindAttribLocation(id_, 0, "aPos");
    glBindAttribLocation(id_, 1, "aNormal");
    glBindAttribLocation(id_, 2, "aUv");
    glBindAttribLocation(id_, 3, "aColor");
    glLinkProgram(id_);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(id_, GL_LINK_STATUS, &ok);
    if (!ok) {
        char text[2048] = {};
        glGetProgramInfoLog(id_, sizeof text, nullptr, text);
        log.write(std::string("Shader '") + name + "' failed to link: " + text);
        glDeleteProgram(id_);
        id_ = 0;
    }
}

GlProgram::~GlProgram() {
    if (id_) glDeleteProgram(id_);
}

GlProgram& GlProgram::operator=(GlProgram&& o) noexcept {
    if (this != &o) {
        if (id_) glDeleteProgram(id_);
        id_ = o.id_;
        o.id_ = 0;
    }
    return *this;
}

#define OFFROAD_SKY_COMMON                                                                                   \
    "uniform vec3 uZenith;\n"                                                                                \
    "uniform vec3 uHorizon;\n"                                                                               \
    "uniform vec3 uGround;\n"                                                                                \
    "uniform vec3 uSunDir;\n"                                                                                \
    "uniform vec3 uSunColor;\n"                                                                              \
    "vec3 skyColor(vec3 d) {\n"                                                                              \
    "    d = normalize(d);\n"                                                                                \
    "    vec3 c = d.y > 0.0 ? mix(uHorizon, uZenith, pow(d.y, 0.55))\n"                                      \
    "                       : mix(uHorizon, uGround, pow(min(-d.y * 4.0, 1.0), 0.5));\n"                     \
    "    float s = max(dot(d, -uSunDir), 0.0);\n"                                                            \
    "    return c + uSunColor * (pow(s, 900.0) * 4.0 + pow(s, 10.0) * 0.16);\n"                              \
    "}\n"

const char* const kSurfaceVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
uniform mat4 uModel;
uniform mat4 uView;
uniform mat4 uProj;
uniform mat3 uNormalMat;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uAmbient;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
out vec4 vClip;
out vec3 vVertexLight;
void main() {
    vec4 w = uModel * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vNormal = normalize(uNormalMat * aNormal);
    vUv = aUv;
    vColor = aColor;
    vClip = uProj * uView * w;
    gl_Position = vClip;
    vVertexLight = uAmbient + uSunColor * max(dot(vNormal, -uSunDir), 0.0);
}
)";

const char* const kSurfaceFragment = "#version 330 core\n" OFFROAD_SKY_COMMON R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
in vec4 vClip;
in vec3 vVertexLight;
uniform int uMode;
uniform vec4 uColor;
uniform vec3 uCamPos;
uniform vec3 uAmbient;
uniform int uPixelLights;
uniform float uTime;
uniform vec2 uOffset;
uniform vec2 uScale;
uniform int uPattern;
uniform vec2 uHeightRange;
uniform int uHasRefl;
uniform sampler2D uRefl;
uniform vec2 uFog;
out vec4 fragColor;

// Arithmetic only: a software rasteriser pays dearly for sin() on every pixel.
float hash(vec2 p) {
    vec3 p3 = fract(vec3(p.xyx) * 0.1031);
    p3 += dot(p3, p3.yzx + 33.33);
    return fract((p3.x + p3.y) * p3.z);
}
float vnoise(vec2 p) {
    vec2 i = floor(p), f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash(i), hash(i + vec2(1, 0)), f.x), mix(hash(i + vec2(0, 1)), hash(i + vec2(1, 1)), f.x), f.y);
}
// With per-pixel lights off (mirror renders, weak machines) the sun is lit per vertex.
vec3 lighting(vec3 n) {
    if (uPixelLights > 0) return uAmbient + uSunColor * max(dot(n, -uSunDir), 0.0);
    return vVertexLight;
}
vec2 screenUv() { return vClip.xy / vClip.w * 0.5 + 0.5; }

void main() {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 v = normalize(uCamPos - vWorld);
    vec4 base = uColor * vColor;
    vec3 c;
    float a = base.a;
    if (uMode == 1) {
        float range = max(uHeightRange.y - uHeightRange.x, 1.0);
        float h = clamp((vWorld.y - uHeightRange.x) / range, 0.0, 1.0);
        float slope = 1.0 - clamp(n.y, 0.0, 1.0);
        float nz = vnoise(vWorld.xz * 0.08) * 0.6 + vnoise(vWorld.xz * 0.55) * 0.4;
        vec3 grass = mix(vec3(0.25, 0.40, 0.15), vec3(0.36, 0.48, 0.20), nz);
        vec3 dry = vec3(0.55, 0.50, 0.30);
        vec3 dirt = mix(vec3(0.45, 0.35, 0.23), vec3(0.53, 0.43, 0.30), nz);
        vec3 rock = mix(vec3(0.42, 0.40, 0.38), vec3(0.53, 0.51, 0.48), nz);
        vec3 t = mix(grass, dry, smoothstep(0.5, 0.9, h + (nz - 0.5) * 0.2));
        t = mix(t, dirt, smoothstep(0.10, 0.22, slope));
        t = mix(t, rock, smoothstep(0.32, 0.52, slope));
        if (range > 60.0)
            t = mix(t, vec3(0.92, 0.93, 0.96),
                    smoothstep(0.8, 0.9, h + (nz - 0.5) * 0.08) * (1.0 - smoothstep(0.35, 0.5, slope)));
        c = t * base.rgb * lighting(n);
    } else if (uMode == 2) {
        c = base.rgb;
    } else if (uMode == 3) {
        vec2 p = vWorld.xz;
        vec3 wn = normalize(vec3(sin(p.x * 0.9 + uTime * 1.7) * 0.06 + sin(p.y * 1.3 - uTime * 1.1) * 0.04, 1.0,
                                 cos(p.y * 0.8 + uTime * 1.4) * 0.06 + cos(p.x * 1.1 + uTime * 0.9) * 0.04));
        float fres = 0.2 + 0.8 * pow(1.0 - max(dot(wn, v), 0.0), 4.0);
        vec3 r = uHasRefl == 1 ? texture(uRefl, screenUv() + wn.xz * 0.03).rgb : skyColor(reflect(-v, wn));
        c = mix(base.rgb * lighting(vec3(0, 1, 0)), r, fres);
        c += uSunColor * pow(max(dot(reflect(uSunDir, wn), v), 0.0), 120.0) * 0.8;
        a = mix(base.a, 1.0, fres * 0.6);
    } else if (uMode == 4) {
        c = uHasRefl == 1 ? texture(uRefl, screenUv()).rgb * base.rgb : skyColor(reflect(-v, n)) * base.rgb * 0.85;
        a = 1.0;
    } else if (uMode == 5) {
        vec2 uv = vUv * uScale + uOffset;
        float shape;
        if (uPattern == 1) {
            float f = fract(uv.x);
            shape = smoothstep(0.0, 0.04, f) * (1.0 - smoothstep(0.46, 0.5, f));
        } else {
            // Chevrons pointing along +u, the way the offset makes them travel.
            float f = fract(uv.x + abs(fract(uv.y) - 0.5) * 0.9);
            shape = smoothstep(0.0, 0.04, f) * (1.0 - smoothstep(0.36, 0.4, f));
        }
        // Mostly self-lit so markers stay readable in the shade.
        c = mix(base.rgb * 0.3, base.rgb, shape) * (0.8 + 0.3 * max(dot(n, -uSunDir), 0.0));
        a = base.a * mix(0.2, 1.0, shape);
    } else {
        vec3 lit = lighting(n);
        if (uPixelLights > 0) {
            vec3 hv = normalize(v - uSunDir);
            lit += uSunColor * pow(max(dot(n, hv), 0.0), 48.0) * 0.25;
        }
        c = base.rgb * lit;
    }
    float f = smoothstep(uFog.x, uFog.y, length(vWorld - uCamPos));
    fragColor = vec4(mix(c, uHorizon, f * 0.85), a);
}
)";

const char* const kSkyVertex = R"(#version 330 core
out vec2 vNdc;
void main() {
    const vec2 p[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
    vNdc = p[gl_VertexID];
    gl_Position = vec4(vNdc, 0.0, 1.0);
}
)";

const char* const kSkyFragment = "#version 330 core\n" OFFROAD_SKY_COMMON R"(
in vec2 vNdc;
uniform mat4 uInvRay;
out vec4 fragColor;
void main() {
    vec4 a = uInvRay * vec4(vNdc, -1.0, 1.0);
    vec4 b = uInvRay * vec4(vNdc, 1.0, 1.0);
    fragColor = vec4(skyColor(b.xyz / b.w - a.xyz / a.w), 1.0);
}
)";

const char* const kParticleVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vCorner;
out vec4 vColor;
void main() {
    vCorner = aUv;
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

const char* const kParticleFragment = R"(#version 330 core
in vec2 vCorner;
in vec4 vColor;
uniform vec3 uAmbient;
uniform vec3 uSunColor;
out vec4 fragColor;
void main() {
    float r = dot(vCorner, vCorner);
    if (r > 1.0) discard;
    fragColor = vec4(vColor.rgb * (uAmbient + uSunColor * 0.7), vColor.a * (1.0 - r) * (1.0 - r));
}
)";

} // namespace eng::desktop
