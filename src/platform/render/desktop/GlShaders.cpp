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
    if (s == "road") return SurfaceMode::Road;
    if (s == "lamp") return SurfaceMode::Lamp;
    if (s == "glass") return SurfaceMode::Glass;
    if (s == "foliage") return SurfaceMode::Foliage;
    return SurfaceMode::Lit;
}

namespace {

// Returns a shader object the caller must delete, or 0 after logging the driver's message. The
// name serves only the log, and since both stages of a program pass the same one, the message does
// not say which stage failed.
GLuint compile(GLenum type, const char* src, const char* name, Log& log) {
    GLuint s = glCreateShader(type);
    // One string with no length array, so GL reads src up to its terminating zero.
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
        // The reported length counts the terminating zero and is 0 when the driver has no message.
        // Keeping at least one zeroed char means text.data() is a valid C string even then, and
        // the logged line simply ends after the colon.
        std::vector<char> text(std::size_t(len > 1 ? len : 1));
        glGetShaderInfoLog(s, GLsizei(text.size()), nullptr, text.data());
        log.error(std::string("Shader '") + name + "' failed to compile: " + text.data());
        // Freed here because the caller only sees 0 and would have no handle left to delete.
        glDeleteShader(s);
        return 0;
    }
    return s;
}

} // namespace

// Takes ownership of the linked program in id_. Nothing is thrown for a bad shader: the error is
// logged and the object is left without a program, which the destructor and the move assignment
// both allow for.
GlProgram::GlProgram(const char* vertex, const char* fragment, const char* name, Log& log) {
    GLuint vs = compile(GL_VERTEX_SHADER, vertex, name, log);
    // Both stages are compiled before either result is tested, so one run logs the errors of both.
    GLuint fs = compile(GL_FRAGMENT_SHADER, fragment, name, log);
    if (!vs || !fs) {
        // One stage may have compiled while the other failed; the survivor is freed before
        // leaving, as no program will hold it.
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return;
    }
    id_ = glCreateProgram();
    glAttachShader(id_, vs);
    glAttachShader(id_, fs);
    // Attribute slots take effect at link time, so these calls must come before glLinkProgram. A
    // layout(location) in the source overrides them, and the vertex shaders here that declare
    // these names use the same numbers, which must stay in step. Names a shader lacks are ignored.
    // The instance matrix slots 4 to 7 are set by the layout qualifiers alone.
    glBindAttribLocation(id_, 0, "aPos");
    glBindAttribLocation(id_, 1, "aNormal");
    glBindAttribLocation(id_, 2, "aUv");
    glBindAttribLocation(id_, 3, "aColor");
    glLinkProgram(id_);
    // An attached shader is only marked for deletion, so the program stays intact and the shaders
    // go when it is deleted. This also covers the failed link below.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(id_, GL_LINK_STATUS, &ok);
    if (!ok) {
        // A fixed buffer: a longer message is cut to 2047 characters and still ends in a zero.
        char text[2048] = {};
        glGetProgramInfoLog(id_, sizeof text, nullptr, text);
        log.error(std::string("Shader '") + name + "' failed to link: " + text);
        glDeleteProgram(id_);
        // Back to 0, or the destructor would delete the same name a second time.
        id_ = 0;
    }
}

// An empty or moved-from object makes no GL call, so it may be destroyed without a context; one
// that holds a program may not.
GlProgram::~GlProgram() {
    if (id_) glDeleteProgram(id_);
}

// Frees the program held so far, then takes over the other's. The source is left at 0, so exactly
// one object deletes the program.
GlProgram& GlProgram::operator=(GlProgram&& o) noexcept {
    // Without this test, moving an object onto itself would delete its own program and then clear
    // the id.
    if (this != &o) {
        if (id_) glDeleteProgram(id_);
        id_ = o.id_;
        o.id_ = 0;
    }
    return *this;
}

// Pasted into the surface and sky fragment shaders, so reflections and haze use the same colours
// as the sky itself. It declares five uniforms, which those shaders must not declare again. The
// upper gradient is steep near the horizon: at d.y = 0.25 the root is 0.5, already halfway to the
// zenith, while below it the full ground colour is reached at d.y = -0.25. uSunDir points away
// from the sun, hence the minus. The sun is a tight glow (s to the 32nd), a wide one (s to the
// 8th) and a hard disc of about 1.6 degrees radius, since cos 1.6° is roughly 0.9996.
#define OFFROAD_SKY_COMMON                                                                                   \
    "uniform vec3 uZenith;\n"                                                                                \
    "uniform vec3 uHorizon;\n"                                                                               \
    "uniform vec3 uGround;\n"                                                                                \
    "uniform vec3 uSunDir;\n"                                                                                \
    "uniform vec3 uSunColor;\n"                                                                              \
    "vec3 skyColor(vec3 d) {\n"                                                                              \
    "    d = normalize(d);\n"                                                                                \
    "    vec3 c = d.y > 0.0 ? mix(uHorizon, uZenith, sqrt(d.y))\n"                                           \
    "                       : mix(uHorizon, uGround, min(-d.y * 4.0, 1.0));\n"                               \
    "    float s = max(dot(d, -uSunDir), 0.0);\n"                                                            \
    "    float s2 = s * s, s8 = s2 * s2 * s2 * s2;\n"                                                        \
    "    return c + uSunColor * (s8 * s8 * s8 * s8 * 0.12 + step(0.9996, s) * 3.0 + s8 * 0.1);\n"            \
    "}\n"

// The surface shader is built once per mode and setting (MODE, DETAIL, SHADOWS, PIXEL_LIGHTS are
// defined in front of it): a software rasteriser runs both sides of every branch under a mask, so
// one shader for all surfaces would make every pixel pay for all of them.
const char* const kSurfaceVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
layout(location = 4) in vec4 aModel0;
layout(location = 5) in vec4 aModel1;
layout(location = 6) in vec4 aModel2;
layout(location = 7) in vec4 aModel3;
uniform mat4 uModel;
uniform mat3 uNormalMat;
uniform int uInstanced;
uniform mat4 uViewProj;
uniform mat4 uShadowMat;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uAmbient;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
#if SHADOWS
out vec3 vShadow;
#endif
#if !PIXEL_LIGHTS
out vec3 vVertexLight;
#endif
void main() {
    vec4 w;
    if (uInstanced == 1) {
        mat4 m = mat4(aModel0, aModel1, aModel2, aModel3);
        w = m * vec4(aPos, 1.0);
        vNormal = normalize(mat3(m) * aNormal);
    } else {
        w = uModel * vec4(aPos, 1.0);
        vNormal = normalize(uNormalMat * aNormal);
    }
    vWorld = w.xyz;
    vUv = aUv;
    vColor = aColor;
#if SHADOWS
    vShadow = (uShadowMat * w).xyz;
#endif
    gl_Position = uViewProj * w;
#if !PIXEL_LIGHTS
    vVertexLight = uAmbient + uSunColor * max(dot(vNormal, -uSunDir), 0.0);
#endif
}
)";

// Colours come in as the eye sees them; light adds up in linear terms (square in, root out: close
// to the screen's curve, and cheap).
const char* const kSurfaceFragment = OFFROAD_SKY_COMMON R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
#if SHADOWS
in vec3 vShadow;
uniform sampler2DShadow uShadow;
#endif
#if !PIXEL_LIGHTS
in vec3 vVertexLight;
#endif
uniform vec4 uColor;
uniform vec3 uCamPos;
uniform vec3 uAmbient;
uniform float uTime;
uniform vec2 uOffset;
uniform vec2 uScale;
uniform float uMud;
uniform int uPattern;
uniform int uHasRefl;
uniform float uLightsOn;
uniform vec2 uTargetSize;
uniform sampler2D uRefl;
uniform sampler2D uDetail;
uniform sampler2D uFoliage;
uniform vec2 uFog;
out vec4 fragColor;

float sunShadow() {
#if SHADOWS
    return texture(uShadow, clamp(vShadow, 0.0, 1.0));
#else
    return 1.0;
#endif
}
vec3 lin(vec3 c) { return c * c; }
// Sky above, ground below; the sun where it reaches. Per vertex where per-pixel lights are off.
vec3 lighting(vec3 n, float shadow) {
#if PIXEL_LIGHTS
    return uAmbient * (0.8 + 0.2 * n.y) + uSunColor * (max(dot(n, -uSunDir), 0.0) * shadow);
#else
    return mix(uAmbient, vVertexLight, shadow);
#endif
}
vec2 screenUv() { return gl_FragCoord.xy / uTargetSize; }

void main() {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 toEye = uCamPos - vWorld;
    float dist = length(toEye);
    vec3 v = toEye / dist;
    vec4 base = uColor * vColor;
    vec3 c;
    float a = base.a;
#if MODE == 1 || MODE == 6
    // Ground: the colour is baked into the vertices; detail layers at two scales that do not line
    // up, so nothing repeats visibly. Rock, snow and grass weights ride in uv and alpha.
    vec3 alb = vColor.rgb;
#if DETAIL > 0
#if MODE == 1
    // Steep faces take the detail from the side, so it is not drawn out into streaks down them.
    vec2 gp = abs(n.y) > 0.55 ? vWorld.xz : vec2(abs(n.x) > abs(n.z) ? vWorld.z : vWorld.x, vWorld.y);
#else
    vec2 gp = vWorld.xz;
#endif
    vec4 d = texture(uDetail, gp * 0.19);
#if MODE == 1
    float m = mix(mix(d.a, d.r, vColor.a), d.b, vUv.x);
    m = mix(m, 0.55 + 0.15 * d.g, vUv.y);
    float k = 0.62 + 0.76 * m;
#else
    // The road: tyre ruts along each lane and ground showing at the ragged edges.
    float u = vUv.x;
    float r = min(min(abs(u - 0.21), abs(u - 0.33)), min(abs(u - 0.67), abs(u - 0.79)));
    float rut = 1.0 - smoothstep(0.006, 0.03, r);
    float edge = smoothstep(0.15, 0.85, vColor.a + (d.g - 0.5) * 0.25);
    alb = mix(vColor.rgb, uColor.rgb * (1.0 - 0.2 * rut), edge);
    float k = mix(0.62 + 0.76 * d.r, 0.8 + 0.4 * d.a, edge);
#endif
#if DETAIL > 1
    k *= 0.8 + 0.4 * texture(uDetail, gp * 0.023 + 0.31).g;
#endif
#if MODE == 1
    // Far off the fine layers blur into one colour; broad patches of lusher and drier ground take
    // over there, so distant slopes are not uniform.
    vec4 broad = texture(uDetail, vWorld.xz * 0.0041 + 0.57);
    float far = smoothstep(40.0, 220.0, dist);
    k = mix(k, 0.78 + 0.44 * broad.g, far * 0.7);
    alb = mix(alb, alb * vec3(1.12, 1.04, 0.78), far * smoothstep(0.45, 0.75, broad.r) * (1.0 - vUv.y));
#endif
    alb *= k;
#elif MODE == 6
    // Without detail layers the road still shows its ruts: they cost no texture read.
    float u = vUv.x;
    float r = min(min(abs(u - 0.21), abs(u - 0.33)), min(abs(u - 0.67), abs(u - 0.79)));
    float rut = 1.0 - smoothstep(0.006, 0.03, r);
    alb = mix(vColor.rgb, uColor.rgb * (1.0 - 0.25 * rut), smoothstep(0.35, 0.65, vColor.a));
#endif
#if MODE == 1
    alb *= uColor.rgb;
#endif
    c = sqrt(lin(alb) * lighting(n, sunShadow()));
    a = uColor.a;
#elif MODE == 2
    c = base.rgb;
#elif MODE == 3
    // Water: ripples from the detail layer drifting two ways, the reflection mixed by fresnel, and
    // a soft edge where the basin rises to the surface.
    vec2 p = vWorld.xz;
    vec4 r1 = texture(uDetail, p * 0.045 + vec2(uTime * 0.011, uTime * 0.007));
    vec4 r2 = texture(uDetail, p * 0.071 - vec2(uTime * 0.009, -uTime * 0.012));
    vec3 wn = normalize(vec3((r1.r - r2.b) * 0.25, 1.0, (r1.b - r2.r) * 0.25));
    float f1 = 1.0 - max(dot(wn, v), 0.0);
    float f2 = f1 * f1;
    float fres = 0.04 + 0.96 * f2 * f2 * f1;
    vec3 refl = uHasRefl == 1 ? texture(uRefl, screenUv() + wn.xz * 0.04).rgb : skyColor(reflect(-v, wn));
    vec3 body = sqrt(lin(base.rgb) * lighting(vec3(0, 1, 0), 1.0));
    c = mix(body, refl, clamp(fres + 0.25, 0.0, 1.0));
    float h = max(dot(reflect(uSunDir, wn), v), 0.0);
    float h4 = h * h * h * h;
    c += uSunColor * (h4 * h4 * h4 * h4 * h4 * 0.9);
    float rim = length(vUv - 0.5) * 2.4;
    float shore = smoothstep(0.85, 1.12, rim);
    c = mix(c, vec3(0.85, 0.9, 0.9), smoothstep(0.9, 1.05, rim + (r1.g - 0.5) * 0.15) * 0.35);
    a = mix(base.a, 1.0, fres) * (1.0 - shore * 0.85);
#elif MODE == 4
    c = uHasRefl == 1 ? texture(uRefl, screenUv()).rgb * base.rgb : skyColor(reflect(-v, n)) * base.rgb * 0.85;
    a = 1.0;
#elif MODE == 5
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
#elif MODE == 7
    // Lamps: dim glass by day, glowing once the level's lights are on.
    c = mix(base.rgb * (0.45 + 0.35 * max(dot(n, -uSunDir), 0.0)), base.rgb * 1.35 + 0.15, uLightsOn);
#elif MODE == 8
    // Glass: dark, with the sky in it at grazing angles.
    float f1 = 1.0 - max(dot(n, v), 0.0);
    float f2 = f1 * f1;
    c = mix(base.rgb * (0.25 + 0.3 * sunShadow()), skyColor(reflect(-v, n)), 0.12 + 0.7 * f2 * f2);
#elif MODE == 9
    // Leaf and grass cards: cut out of the foliage texture, so the sky shows between the leaves.
    // Light comes through them, so both faces are lit alike, by a normal the mesh bends outwards.
    vec4 leaf = texture(uFoliage, vUv);
    if (leaf.a < 0.5) discard;
    vec3 ln = normalize(vNormal);
    c = sqrt(lin(base.rgb * leaf.rgb) * lighting(ln, sunShadow()));
    a = 1.0;
#else
    float sh = sunShadow();
    // Mud thrown up by the wheels: thickest low down, in splashes. Most surfaces take none and skip it.
    if (uMud > 0.0) {
        float mud = smoothstep(0.3, 0.55, uMud * (vUv.y * 1.4 + (vUv.x - 0.5) * 0.5));
        base.rgb = mix(base.rgb, vec3(0.31, 0.24, 0.16), mud * 0.92);
    }
    c = lin(base.rgb) * lighting(n, sh);
#if PIXEL_LIGHTS && DETAIL > 0
    vec3 hv = normalize(v - uSunDir);
    float h = max(dot(n, hv), 0.0);
    float h2 = h * h, h8 = h2 * h2 * h2 * h2;
    c += uSunColor * (h8 * h8 * h8 * 0.3 * sh);
#endif
    c = sqrt(c);
#endif
    float f = smoothstep(uFog.x, uFog.y, dist);
    vec3 haze = mix(uHorizon, uSunColor, 0.25 * max(dot(-v, -uSunDir), 0.0));
    fragColor = vec4(mix(c, haze, f * 0.9), a);
}
)";

// Places vertices just as the surface vertex shader does, from the same slots, so a shadow stays
// attached to its caster; a change to the instancing there must be made here too. The four aModel
// vectors are the columns of the matrix, in order. With uInstanced at 0 they are ignored and
// uModel is used.
const char* const kShadowVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 4) in vec4 aModel0;
layout(location = 5) in vec4 aModel1;
layout(location = 6) in vec4 aModel2;
layout(location = 7) in vec4 aModel3;
uniform mat4 uModel;
uniform int uInstanced;
uniform mat4 uViewProj;
void main() {
    mat4 m = uInstanced == 1 ? mat4(aModel0, aModel1, aModel2, aModel3) : uModel;
    gl_Position = uViewProj * (m * vec4(aPos, 1.0));
}
)";

// Empty on purpose: depth is written from gl_Position without any colour output. The source still
// has to exist, because GlProgram builds both stages.
const char* const kShadowFragment = R"(#version 330 core
void main() {}
)";

// Drawn after the solid surfaces at the far plane, so only pixels nothing covers pay for it.
const char* const kSkyVertex = R"(#version 330 core
out vec2 vNdc;
void main() {
    const vec2 p[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
    vNdc = p[gl_VertexID];
    gl_Position = vec4(vNdc, 1.0, 1.0);
}
)";

const char* const kSkyFragment = "#version 330 core\n" OFFROAD_SKY_COMMON R"(
in vec2 vNdc;
uniform mat4 uInvRay;
uniform sampler2D uDetail;
uniform float uCloudCover;
uniform float uTime;
uniform vec3 uAmbient;
out vec4 fragColor;
void main() {
    vec4 a = uInvRay * vec4(vNdc, -1.0, 1.0);
    vec4 b = uInvRay * vec4(vNdc, 1.0, 1.0);
    vec3 d = normalize(b.xyz / b.w - a.xyz / a.w);
    vec3 c = skyColor(d);
    // Two far ranges of mountains all round, hazed into the sky: each one's height by direction,
    // from waves that fit the circle a whole number of times so the ring closes.
    float az = atan(d.z, d.x);
    float far = 0.03 + 0.02 * sin(az * 3.0 + 1.3) + 0.014 * abs(sin(az * 7.0 + 0.4)) +
                0.008 * abs(sin(az * 19.0 + 2.1)) + 0.003 * abs(sin(az * 47.0));
    float near = 0.012 + 0.012 * sin(az * 5.0 + 4.0) + 0.008 * abs(sin(az * 13.0 + 1.1)) +
                 0.004 * abs(sin(az * 31.0 + 0.5));
    if (d.y < far && d.y > -0.2) {
        vec3 rock = mix(uGround, uZenith, 0.45);
        vec3 farCol = mix(uHorizon, rock, 0.22);
        farCol = mix(farCol, uHorizon * 1.08 + 0.04, smoothstep(far - 0.012, far - 0.004, d.y) *
                                                       smoothstep(0.045, 0.06, far));
        vec3 nearCol = mix(uHorizon, rock * 0.85, 0.38);
        c = d.y < near ? nearCol : farCol;
        // Both fade into the haze at their feet.
        c = mix(c, uHorizon, smoothstep(0.004, -0.012, d.y) * 0.5);
    }
    if (d.y > 0.0 && uCloudCover > 0.0) {
        // Clouds on a flat layer overhead, drifting; lit by the sun on their upper side.
        vec2 p = d.xz / (d.y + 0.12) * 0.16 + vec2(uTime * 0.002, uTime * 0.001);
        float n = texture(uDetail, p).g * 0.65 + texture(uDetail, p * 3.1 + 0.4).g * 0.35;
        float cover = smoothstep(0.62 - uCloudCover * 0.35, 0.85 - uCloudCover * 0.25, n);
        float sun = max(dot(d, -uSunDir), 0.0);
        vec3 cloud = mix(uAmbient * 1.4 + uHorizon * 0.35, uSunColor * 0.95 + 0.05, 0.55 + 0.45 * sun);
        cloud *= 1.0 - 0.35 * smoothstep(0.55, 1.0, n);
        c = mix(c, cloud, cover * smoothstep(0.0, 0.12, d.y) * 0.92);
    }
    fragColor = vec4(c, 1.0);
}
)";

// The finished scene onto the screen, stepped edges softened: where the brightness changes sharply
// a pixel takes up to half of its two neighbours across the edge. Flat areas keep their own colour,
// so texture detail stays sharp. Plain reads only: a software rasteriser pays several times as much
// for each filtered one.
const char* const kEdgeFragment = R"(#version 330 core
uniform sampler2D uScene;
uniform vec2 uFromScreen; // scene texels per screen pixel
out vec4 fragColor;
float luma(vec3 c) { return dot(c, vec3(0.3, 0.59, 0.11)); }
void main() {
    ivec2 p = ivec2(gl_FragCoord.xy * uFromScreen);
    vec3 m = texelFetch(uScene, p, 0).rgb;
    vec3 n = texelFetch(uScene, p + ivec2(0, 1), 0).rgb;
    vec3 s = texelFetch(uScene, p - ivec2(0, 1), 0).rgb;
    vec3 e = texelFetch(uScene, p + ivec2(1, 0), 0).rgb;
    vec3 w = texelFetch(uScene, p - ivec2(1, 0), 0).rgb;
    float lm = luma(m), ln = luma(n), ls = luma(s), le = luma(e), lw = luma(w);
    float across = abs(ln + ls - 2.0 * lm), along = abs(le + lw - 2.0 * lm);
    vec3 soft = across > along ? (n + s) * 0.5 : (e + w) * 0.5;
    float range = max(max(max(ln, ls), max(le, lw)), lm) - min(min(min(ln, ls), min(le, lw)), lm);
    fragColor = vec4(mix(m, soft, 0.5 * smoothstep(0.05, 0.2, range)), 1.0);
}
)";

// There is no model matrix, so aPos must already be in world space, with each quad's corners
// worked out before upload. aUv is a corner offset around zero rather than a texture coordinate,
// because the fragment shader measures the distance from the centre with it.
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

// Cuts a round, soft puff out of the quad. r is the squared distance from the centre, so halfway
// out it is 0.25 and the alpha factor is 0.75 squared, about 0.56, falling to 0 at the rim. The
// discard is needed for more than speed: past the rim the square grows again, and a corner at (1,
// 1) has r = 2 and would come out at full alpha. With no normal to light by, each particle takes
// the ambient light plus a fixed 0.7 of the sun.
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
