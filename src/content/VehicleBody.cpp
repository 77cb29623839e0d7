#include "content/VehicleBody.h"
#include "content/MeshBuild.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace content {

namespace {

constexpr float kTau = 6.2831853f;

// Where mud takes on a part (uv.y): fully at `low`, none from `high` up; each vertex a little more or
// less (uv.x), so it lies in splashes.
void takeMud(eng::Mesh& m, float low, float high) {
    for (eng::Vertex& v : m.vertices) {
        float s = std::sin(glm::dot(v.position, glm::vec3(12.9898f, 78.233f, 37.719f))) * 43758.5453f;
        v.uv = {s - std::floor(s), std::clamp((high - v.position.y) / (high - low), 0.0f, 1.0f)};
    }
}

// One cross-section of a lofted panel: at `z`, `halfWidth` wide each way (`topHalf` at the top),
// from `bottom` to `top`, its upper edges cut by `bevel`.
struct Station {
    float z, halfWidth, bottom, top, bevel, topHalf;
};

std::vector<glm::vec3> ring(const Station& s) {
    float hw = s.halfWidth, th = s.topHalf > 0 ? s.topHalf : hw, b = 0.05f, t = s.bevel;
    return {{-hw + b, s.bottom, s.z}, {hw - b, s.bottom, s.z}, {hw, s.bottom + b, s.z},
            {hw, s.top - t, s.z},     {th - t, s.top, s.z},    {-th + t, s.top, s.z},
            {-hw, s.top - t, s.z},    {-hw, s.bottom + b, s.z}};
}

// Faceted panels through the stations, closed at both ends.
eng::MeshPtr loft(const std::vector<Station>& st, const char* name) {
    auto m = std::make_shared<eng::Mesh>();
    m->name = name;
    for (std::size_t i = 0; i + 1 < st.size(); ++i) {
        auto a = ring(st[i]), b = ring(st[i + 1]);
        glm::vec3 inside(0, (st[i].bottom + st[i].top + st[i + 1].bottom + st[i + 1].top) * 0.25f,
                         (st[i].z + st[i + 1].z) * 0.5f);
        for (std::size_t k = 0; k < a.size(); ++k) {
            std::size_t n = (k + 1) % a.size();
            quadFace(*m, a[k], a[n], b[n], b[k], inside);
        }
    }
    for (const Station* s : {&st.front(), &st.back()}) {
        auto r = ring(*s);
        glm::vec3 c(0, (s->bottom + s->top) * 0.5f, s->z);
        glm::vec3 inside = c + glm::vec3(0, 0, s == &st.front() ? 1.0f : -1.0f) *
                                   (st.front().z < st.back().z ? 1.0f : -1.0f);
        for (std::size_t k = 0; k < r.size(); ++k)
            face(*m, c, r[k], r[(k + 1) % r.size()], inside);
    }
    return m;
}

// An axis-aligned box around `centre`.
void addBox(eng::Mesh& m, glm::vec3 centre, glm::vec3 size, glm::vec4 col = glm::vec4(1)) {
    glm::vec3 h = size * 0.5f;
    glm::vec3 p[8];
    for (int i = 0; i < 8; ++i)
        p[i] = centre + glm::vec3((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z);
    const int f[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (auto& q : f)
        quadFace(m, p[q[0]], p[q[1]], p[q[2]], p[q[3]], centre, col);
}

// A round tube between two points (roll bars, racks).
void addTube(eng::Mesh& m, glm::vec3 a, glm::vec3 b, float r, int seg = 6) {
    glm::vec3 d = glm::normalize(b - a);
    glm::vec3 u =
        glm::normalize(glm::cross(d, std::abs(d.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0)));
    glm::vec3 v = glm::cross(d, u);
    for (int i = 0; i < seg; ++i) {
        float a0 = kTau * i / seg, a1 = kTau * (i + 1) / seg;
        glm::vec3 o0 = (u * std::cos(a0) + v * std::sin(a0)) * r,
                  o1 = (u * std::cos(a1) + v * std::sin(a1)) * r;
        quadFace(m, a + o0, a + o1, b + o1, b + o0, (a + b) * 0.5f);
    }
}

// A wheel arch: a band curving over the wheel from angle a0 to a1 (0 points ahead, pi/2 up) at radius
// r to r + depth round (y, z), standing from x0 to x1.
void addArch(eng::Mesh& m, float x0, float x1, float y, float z, float r, float depth, float a0, float a1,
             int seg = 12) {
    auto at = [&](float x, float a, float rad) {
        return glm::vec3(x, y + std::sin(a) * rad, z + std::cos(a) * rad);
    };
    float R = r + depth, xm = (x0 + x1) * 0.5f, rm = r + depth * 0.5f;
    for (int i = 0; i < seg; ++i) {
        float b0 = a0 + (a1 - a0) * i / seg, b1 = a0 + (a1 - a0) * (i + 1) / seg;
        glm::vec3 mid = at(xm, (b0 + b1) * 0.5f, rm);
        for (float x : {x0, x1})
            quadFace(m, at(x, b0, r), at(x, b1, r), at(x, b1, R), at(x, b0, R), mid);
        for (float rad : {r, R})
            quadFace(m, at(x0, b0, rad), at(x1, b0, rad), at(x1, b1, rad), at(x0, b1, rad), mid);
    }
    for (float a : {a0, a1}) {
        glm::vec3 mid = at(xm, a + (a == a0 ? 0.05f : -0.05f), rm);
        quadFace(m, at(x0, a, r), at(x1, a, r), at(x1, a, R), at(x0, a, R), mid);
    }
}

eng::MaterialPtr part(const std::string& name, const char* shader, glm::vec4 color) {
    auto m = material(name, shader, color);
    m->group = eng::DrawGroup::Vehicle;
    return m;
}

struct Shape {
    float length, halfWidth;
    float hoodY, beltY, roofY;   // above the body's bottom
    float cabinFront, cabinRear; // z of the windscreen's foot and the rear window's foot
    float rake;                  // how far the windscreen leans back
    float bevel;
    bool bed = false, rack = false, spare = false, cage = false, lightBar = false, snorkel = false;
    float flare = 0.0f; // wheel-arch flares standing out
};

Shape shapeFor(int type, const data::VehicleLook& look, const BodyFrame& f) {
    float L = look.body.z, hw = look.body.x * 0.5f, h = look.body.y;
    float mid = (f.frontZ + f.rearZ) * 0.5f;
    switch (type) {
    case 2: // pickup: a short cab forward, an open bed behind
        return {L,           hw,          h * 0.95f, h,     h + look.cabin.y,
                mid + 0.55f, mid - 0.55f, 0.45f,     0.12f, true,
                false,       false,       false,     false, false,
                0.05f};
    case 3: // large SUV: long roof to the tail, smooth
        return {L,
                hw,
                h * 0.9f,
                h,
                h + look.cabin.y,
                f.frontZ - 0.45f,
                f.rearZ - 0.55f,
                0.65f,
                0.22f,
                false,
                true,
                false,
                false,
                false,
                false,
                0.0f};
    case 4: // classic boxy 4x4: flat panels, upright screen, spare wheel on the back
        return {L,
                hw,
                h,
                h * 1.02f,
                h + look.cabin.y * 1.1f,
                f.frontZ - 0.5f,
                f.rearZ - 0.35f,
                0.12f,
                0.05f,
                false,
                true,
                true,
                false,
                false,
                true,
                0.07f};
    case 5: // long-travel desert truck: big wheels, flares, a cage and lights over the cab
        return {L,          hw,         h * 0.75f, h * 0.85f, h * 0.85f + look.cabin.y,
                mid + 0.6f, mid - 0.6f, 0.55f,     0.1f,      true,
                false,      false,      true,      true,      false,
                0.16f};
    default: // compact off-roader: short and rounded
        return {L * 0.92f,
                hw,
                h * 0.88f,
                h,
                h + look.cabin.y,
                f.frontZ - 0.55f,
                f.rearZ + 0.05f,
                0.55f,
                0.25f,
                false,
                false,
                true,
                false,
                false,
                false,
                0.06f};
    }
}

} // namespace

eng::MeshPtr wheelMesh(float r, float width, glm::vec4 tyre) {
    auto m = std::make_shared<eng::Mesh>();
    m->name = "wheel";
    const int seg = 28;
    float hx = width * 0.5f;
    glm::vec4 dark = tyre;
    // Tread: blocks standing out on every other step round the tyre, shoulders rounded off.
    for (int i = 0; i < seg; ++i) {
        float a0 = kTau * i / seg, a1 = kTau * (i + 1) / seg;
        float rr = (i % 2 == 0) ? r : r * 0.955f;
        auto at = [&](float a, float x, float rad) {
            return glm::vec3(x, std::cos(a) * rad, std::sin(a) * rad);
        };
        glm::vec3 c(0.0f);
        quadFace(*m, at(a0, -hx * 0.8f, rr), at(a1, -hx * 0.8f, rr), at(a1, hx * 0.8f, rr),
                 at(a0, hx * 0.8f, rr), c, dark);
        for (float s : {-1.0f, 1.0f}) {
            quadFace(*m, at(a0, s * hx * 0.8f, rr), at(a1, s * hx * 0.8f, rr), at(a1, s * hx, r * 0.9f),
                     at(a0, s * hx, r * 0.9f), c, dark);
            // Sidewall down to the rim.
            quadFace(*m, at(a0, s * hx, r * 0.9f), at(a1, s * hx, r * 0.9f), at(a1, s * hx * 0.9f, r * 0.62f),
                     at(a0, s * hx * 0.9f, r * 0.62f), glm::vec3(-s * 4.0f, 0, 0), dark * 1.4f);
            // The rim: a dished disc in metal with five spokes between dark openings.
            float spoke = std::fmod(float(i) / seg * 5.0f, 1.0f);
            glm::vec4 metal =
                spoke < 0.45f ? glm::vec4(0.78f, 0.78f, 0.8f, 1) : glm::vec4(0.22f, 0.22f, 0.24f, 1);
            face(*m, glm::vec3(s * hx * 0.7f, 0, 0), at(a0, s * hx * 0.9f, r * 0.62f),
                 at(a1, s * hx * 0.9f, r * 0.62f), glm::vec3(-s * 4.0f, 0, 0), metal);
        }
    }
    // The whole wheel takes mud, the tread and the rim alike.
    takeMud(*m, -2.0f * r, 2.0f * r);
    return m;
}

namespace {

// The lines a body is built along: its type's shape placed over the wheels.
struct BodyLines {
    int type;
    Shape sh;
    float base;        // the sills, a little above the wheel centres
    float front, rear; // the nose and the tail
    float hw, hood, belt, roof;
    float tailTop;            // the tail's top (the bed's walls on a pickup)
    float inset;              // the cabin's narrowing to its roof
    float screenTop, rearTop; // where the windscreen and the rear window meet the roof
};

BodyLines bodyLines(const data::VehicleLook& look, const BodyFrame& f) {
    BodyLines b;
    b.type = look.bodyType >= 1 && look.bodyType <= 5 ? look.bodyType : 1;
    b.sh = shapeFor(b.type, look, f);
    const Shape& sh = b.sh;
    b.base = f.wheelY + f.wheelRadius * 0.1f;
    b.front = (f.frontZ + f.rearZ) * 0.5f + sh.length * 0.5f;
    b.rear = b.front - sh.length;
    b.hw = sh.halfWidth;
    b.hood = b.base + sh.hoodY;
    b.belt = b.base + sh.beltY;
    b.roof = b.base + sh.roofY;
    b.tailTop = sh.bed ? b.base + sh.beltY * 0.55f : b.belt;
    b.inset = 0.14f;
    b.screenTop = sh.cabinFront - sh.rake;
    b.rearTop = sh.bed || b.type == 2 || b.type == 5 ? sh.cabinRear + 0.12f
                                                     : sh.cabinRear + (b.type == 4 ? 0.05f : 0.3f);
    return b;
}

// Lower body: nose, hood rising to the windscreen, beltline, tail (or the bed's floor and walls).
void buildPanels(eng::Scene& s, eng::SceneObject& body, const BodyLines& b, const eng::MaterialPtr& paint) {
    const Shape& sh = b.sh;
    const float hw = b.hw;
    std::vector<Station> lower = {
        {b.front, hw - 0.12f, b.base + 0.05f, b.hood - 0.12f, sh.bevel, hw - 0.2f},
        {b.front - 0.25f, hw, b.base, b.hood, sh.bevel, hw - 0.08f},
        {sh.cabinFront + 0.1f, hw, b.base, b.belt, sh.bevel, hw - 0.06f},
    };
    lower.push_back({sh.cabinRear, hw, b.base, b.belt, sh.bevel, hw - 0.06f});
    if (sh.bed) lower.push_back({sh.cabinRear - 0.02f, hw, b.base, b.tailTop, sh.bevel * 0.5f, hw - 0.03f});
    lower.push_back({b.rear + 0.2f, hw, b.base, b.tailTop, sh.bevel * 0.6f, hw - 0.05f});
    lower.push_back({b.rear, hw - 0.08f, b.base + 0.06f, b.tailTop - 0.06f, sh.bevel * 0.6f, hw - 0.14f});
    // Stations run front to back.
    meshObject(s, "Panels", &body, loft(lower, "body panels"), paint);
}

// The cabin: pillars and roof in paint, narrower at the top.
void buildCabin(eng::Scene& s, eng::SceneObject& body, const BodyLines& b, const eng::MaterialPtr& paint) {
    const float hw = b.hw;
    std::vector<Station> cab = {
        {b.sh.cabinFront, hw - 0.06f, b.belt - 0.02f, b.belt + 0.02f, 0.0f, hw - 0.06f},
        {b.screenTop, hw - 0.1f, b.belt - 0.02f, b.roof, 0.08f, hw - b.inset},
        {b.rearTop, hw - 0.1f, b.belt - 0.02f, b.roof, 0.08f, hw - b.inset},
        {b.sh.cabinRear, hw - 0.06f, b.belt - 0.02f, b.belt + 0.02f, 0.0f, hw - 0.06f},
    };
    meshObject(s, "Cabin", &body, loft(cab, "cabin"), paint);
}

// Glass just proud of the cabin: windscreen, rear window and two windows a side.
void buildGlass(eng::Scene& s, eng::SceneObject& body, const BodyLines& b, const eng::MaterialPtr& glass) {
    const Shape& sh = b.sh;
    const float hw = b.hw, belt = b.belt, roof = b.roof, inset = b.inset;
    auto g = std::make_shared<eng::Mesh>();
    g->name = "windows";
    glm::vec3 centre(0, (belt + roof) * 0.5f, (sh.cabinFront + sh.cabinRear) * 0.5f);
    float wb = belt + 0.06f, wt = roof - 0.07f, e = 0.012f;
    auto lerpX = [&](float y) {
        return (hw - 0.1f) + ((hw - inset) - (hw - 0.1f)) * (y - belt) / (roof - belt);
    };
    auto zAt = [&](float zFoot, float zTop, float y) {
        return zFoot + (zTop - zFoot) * (y - belt) / (roof - belt);
    };
    // Windscreen.
    quadFace(*g, {-lerpX(wb) + 0.1f, wb, zAt(sh.cabinFront, b.screenTop, wb) + e},
             {lerpX(wb) - 0.1f, wb, zAt(sh.cabinFront, b.screenTop, wb) + e},
             {lerpX(wt) - 0.1f, wt, zAt(sh.cabinFront, b.screenTop, wt) + e},
             {-lerpX(wt) + 0.1f, wt, zAt(sh.cabinFront, b.screenTop, wt) + e}, centre);
    // Rear window.
    quadFace(*g, {-lerpX(wb) + 0.12f, wb, zAt(sh.cabinRear, b.rearTop, wb) - e},
             {lerpX(wb) - 0.12f, wb, zAt(sh.cabinRear, b.rearTop, wb) - e},
             {lerpX(wt) - 0.12f, wt, zAt(sh.cabinRear, b.rearTop, wt) - e},
             {-lerpX(wt) + 0.12f, wt, zAt(sh.cabinRear, b.rearTop, wt) - e}, centre);
    for (float sx : {-1.0f, 1.0f}) {
        float zf = zAt(sh.cabinFront, b.screenTop, wt) - 0.1f, zr = zAt(sh.cabinRear, b.rearTop, wt) + 0.1f;
        float zfb = zAt(sh.cabinFront, b.screenTop, wb) - 0.12f,
              zrb = zAt(sh.cabinRear, b.rearTop, wb) + 0.12f;
        float mid = (zf + zr) * 0.5f, gap = 0.06f;
        auto P = [&](float y, float z) { return glm::vec3(sx * (lerpX(y) + e), y, z); };
        quadFace(*g, P(wb, zfb), P(wb, mid + gap), P(wt, mid + gap), P(wt, zf), centre);
        quadFace(*g, P(wb, mid - gap), P(wb, zrb), P(wt, zr), P(wt, mid - gap), centre);
    }
    meshObject(s, "Glass", &body, g, glass);
}

// The type's own trim: a pickup's bed floor, a roof rack, a roll cage, a snorkel.
void addTypeTrim(eng::Mesh& t, const BodyLines& b) {
    const Shape& sh = b.sh;
    const float hw = b.hw, roof = b.roof, inset = b.inset;
    if (sh.bed) {
        float floorY = b.tailTop - 0.02f;
        addBox(t, {0, floorY, (sh.cabinRear + b.rear) * 0.5f},
               {hw * 2 - 0.2f, 0.04f, sh.cabinRear - b.rear - 0.25f});
    }
    if (sh.rack)
        for (float sx : {-1.0f, 1.0f})
            addTube(t, {sx * (hw - inset - 0.05f), roof + 0.07f, b.screenTop - 0.1f},
                    {sx * (hw - inset - 0.05f), roof + 0.07f, b.rearTop + 0.1f}, 0.03f);
    if (sh.rack)
        for (float z : {b.screenTop - 0.15f, (b.screenTop + b.rearTop) * 0.5f, b.rearTop + 0.15f})
            addTube(t, {-(hw - inset - 0.05f), roof + 0.07f, z}, {hw - inset - 0.05f, roof + 0.07f, z},
                    0.025f);
    if (sh.cage) {
        float top = roof + 0.12f;
        for (float sx : {-1.0f, 1.0f}) {
            addTube(t, {sx * (hw - 0.2f), b.tailTop, sh.cabinRear - 0.1f},
                    {sx * (hw - 0.25f), top, sh.cabinRear - 0.25f}, 0.04f);
            addTube(t, {sx * (hw - 0.25f), top, sh.cabinRear - 0.25f},
                    {sx * (hw - 0.2f), b.tailTop, b.rear + 0.35f}, 0.04f);
        }
        addTube(t, {-(hw - 0.25f), top, sh.cabinRear - 0.25f}, {hw - 0.25f, top, sh.cabinRear - 0.25f},
                0.04f);
    }
    if (sh.snorkel) {
        addTube(t, {hw + 0.05f, b.hood - 0.1f, sh.cabinFront + 0.15f},
                {hw + 0.05f, roof - 0.05f, sh.cabinFront - 0.05f}, 0.05f);
    }
}

// Bumpers, grille, arches and the type's own parts in dark trim.
void buildTrim(eng::Scene& s, eng::SceneObject& body, const BodyLines& b, const BodyFrame& f,
               const eng::MaterialPtr& trim) {
    const float hw = b.hw, base = b.base;
    auto t = std::make_shared<eng::Mesh>();
    t->name = "trim";
    addBox(*t, {0, base + 0.12f, b.front + 0.04f}, {hw * 2 + 0.06f, 0.22f, 0.22f});
    addBox(*t, {0, base + 0.12f, b.rear - 0.04f}, {hw * 2 + 0.06f, 0.22f, 0.22f});
    addBox(*t, {0, (base + b.hood) * 0.5f + 0.05f, b.front - 0.02f},
           {hw * 1.0f, (b.hood - base) * 0.45f, 0.06f});
    for (float sx : {-1.0f, 1.0f})
        for (float z : {f.frontZ, f.rearZ}) {
            // An arch over each wheel: a flare standing out from the panel.
            float r = f.wheelRadius * 1.08f, w = 0.1f + b.sh.flare, x = sx * (hw + b.sh.flare * 0.5f);
            addArch(*t, x - w * 0.5f, x + w * 0.5f, f.wheelY, z, r, 0.09f, 0.25f, 2.89f);
        }
    // Door mirrors on short arms at the windscreen's foot.
    for (float sx : {-1.0f, 1.0f}) {
        const float z = b.sh.cabinFront - 0.12f;
        addBox(*t, {sx * (hw + 0.02f), b.belt + 0.07f, z}, {0.16f, 0.035f, 0.04f});
        addBox(*t, {sx * (hw + 0.11f), b.belt + 0.14f, z}, {0.15f, 0.13f, 0.06f});
    }
    addTypeTrim(*t, b);
    meshObject(s, "Trim", &body, t, trim);
}

void buildSpareWheel(eng::Scene& s, eng::SceneObject& body, const BodyLines& b, const BodyFrame& f,
                     const eng::MaterialPtr& trim) {
    if (!b.sh.spare) return;
    auto& spare =
        meshObject(s, "Spare Wheel", &body, wheelMesh(f.wheelRadius * 0.95f, 0.28f, {0.08f, 0.08f, 0.08f, 1}),
                   trim, {0, (b.base + b.belt) * 0.5f + 0.1f, b.rear - 0.16f});
    spare.transform().setLocalRotation(glm::angleAxis(1.5708f, glm::vec3(0, 1, 0)));
    spare.getComponent<eng::MeshRenderer>()->setCommonMaterial(part("spare", "lit", {1, 1, 1, 1}));
}

// A flat patch on a panel, `out` the way it faces: stripes, number panels, badges.
void patch(eng::Mesh& m, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec3 out, glm::vec4 col) {
    quadFace(m, a, b, c, d, (a + b + c + d) * 0.25f - out, col);
}

// A digit of seven bars in a box `w` wide and `h` tall centred at `centre`, on a side facing
// `out` and read along `along`.
void addDigit(eng::Mesh& m, int digit, glm::vec3 centre, glm::vec3 along, glm::vec3 out, float w, float h,
              glm::vec4 col) {
    // Bars a (top) to g (middle), clockwise from the top; which of them each digit lights.
    static const unsigned char lit[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f};
    const glm::vec3 up(0, 1, 0);
    const float t = w * 0.28f, hw = w * 0.5f, hh = h * 0.5f;
    // Each bar from (u0, v0) to (u1, v1) in the digit's box, v up from its middle.
    const float bars[7][4] = {{-hw, hh - t, hw, hh},         {hw - t, 0, hw, hh},    {hw - t, -hh, hw, 0},
                              {-hw, -hh, hw, -hh + t},       {-hw, -hh, -hw + t, 0}, {-hw, 0, -hw + t, hh},
                              {-hw, -t * 0.5f, hw, t * 0.5f}};
    for (int k = 0; k < 7; ++k) {
        if (!(lit[digit % 10] & (1u << k))) continue;
        const float* q = bars[k];
        auto at = [&](float u, float v) { return centre + along * u + up * v; };
        patch(m, at(q[0], q[1]), at(q[2], q[1]), at(q[2], q[3]), at(q[0], q[3]), out, col);
    }
}

// The maker's badge on the nose: a metal disc with two peaks in the livery's colour.
void addBadge(eng::Mesh& m, glm::vec3 centre, float r, glm::vec4 colour) {
    const glm::vec3 out(0, 0, 1);
    const int seg = 12;
    for (int i = 0; i < seg; ++i) {
        float a0 = kTau * i / seg, a1 = kTau * (i + 1) / seg;
        face(m, centre, centre + glm::vec3(std::cos(a0), std::sin(a0), 0) * r,
             centre + glm::vec3(std::cos(a1), std::sin(a1), 0) * r, centre - out, {0.82f, 0.82f, 0.84f, 1});
    }
    glm::vec3 c = centre + out * 0.004f;
    face(m, c + glm::vec3(-0.75f, -0.45f, 0) * r, c + glm::vec3(0.15f, -0.45f, 0) * r,
         c + glm::vec3(-0.3f, 0.55f, 0) * r, c - out, colour);
    face(m, c + glm::vec3(-0.15f, -0.45f, 0) * r, c + glm::vec3(0.75f, -0.45f, 0) * r,
         c + glm::vec3(0.3f, 0.35f, 0) * r, c - out, colour);
}

// The livery over the paint: a broad stripe and a pin stripe down each side, twin stripes over the
// hood and roof, the number on a panel on each door and the badge on the nose.
void buildLivery(eng::Scene& s, eng::SceneObject& body, const BodyLines& b, const data::VehicleLook& look) {
    const Shape& sh = b.sh;
    const glm::vec4 stripe = look.stripe, panel{0.95f, 0.95f, 0.92f, 1}, ink{0.06f, 0.06f, 0.07f, 1};
    auto m = std::make_shared<eng::Mesh>();
    m->name = "livery";
    const float sideTop = b.hood - sh.bevel;
    const float y0 = b.base + 0.5f * (sideTop - b.base), y1 = y0 + 0.13f;
    const float zf = b.front - 0.28f, zr = sh.bed ? sh.cabinRear + 0.02f : b.rear + 0.22f;
    for (float sx : {-1.0f, 1.0f}) {
        const glm::vec3 out(sx, 0, 0);
        auto at = [&](float d, float y, float z) { return glm::vec3(sx * (b.hw + d), y, z); };
        patch(*m, at(0.012f, y0, zf), at(0.012f, y0, zr), at(0.012f, y1, zr), at(0.012f, y1, zf), out,
              stripe);
        patch(*m, at(0.012f, y1 + 0.04f, zf), at(0.012f, y1 + 0.04f, zr), at(0.012f, y1 + 0.075f, zr),
              at(0.012f, y1 + 0.075f, zf), out, stripe);
        // The number on the door, read from outside.
        const float zc = (sh.cabinFront + sh.cabinRear) * 0.5f, yc = (y0 + y1) * 0.5f + 0.02f;
        patch(*m, at(0.018f, yc - 0.17f, zc - 0.25f), at(0.018f, yc - 0.17f, zc + 0.25f),
              at(0.018f, yc + 0.17f, zc + 0.25f), at(0.018f, yc + 0.17f, zc - 0.25f), out, panel);
        const glm::vec3 along(0, 0, sx); // to the right, seen from that side
        const int tens = look.number / 10 % 10, ones = look.number % 10;
        const glm::vec3 c = at(0.024f, yc, zc);
        if (tens > 0) {
            addDigit(*m, tens, c - along * 0.085f, along, out, 0.12f, 0.24f, ink);
            addDigit(*m, ones, c + along * 0.085f, along, out, 0.12f, 0.24f, ink);
        } else {
            addDigit(*m, ones, c, along, out, 0.12f, 0.24f, ink);
        }
    }
    // Over the hood (rising from the nose to the windscreen) and the roof.
    const float zh0 = b.front - 0.25f, zh1 = sh.cabinFront + 0.1f;
    for (float sx : {-1.0f, 1.0f}) {
        const float xa = sx * 0.1f, xb = sx * 0.26f;
        const glm::vec3 up(0, 1, 0);
        patch(*m, {xa, b.hood + 0.012f, zh0}, {xb, b.hood + 0.012f, zh0}, {xb, b.belt + 0.012f, zh1},
              {xa, b.belt + 0.012f, zh1}, up, stripe);
        patch(*m, {xa, b.roof + 0.012f, b.screenTop - 0.04f}, {xb, b.roof + 0.012f, b.screenTop - 0.04f},
              {xb, b.roof + 0.012f, b.rearTop + 0.04f}, {xa, b.roof + 0.012f, b.rearTop + 0.04f}, up, stripe);
    }
    const float grilleTop = (b.base + b.hood) * 0.5f + 0.05f + (b.hood - b.base) * 0.225f;
    addBadge(*m, {0, grilleTop - 0.08f, b.front + 0.015f}, 0.07f, stripe);
    meshObject(s, "Livery", &body, m, part("livery", "lit", {1, 1, 1, 1}));
}

// Lights: round-ish heads in front, tails at the back; a bar over the desert truck's cab.
void buildLights(eng::Scene& s, eng::SceneObject& body, const BodyLines& b) {
    const float hw = b.hw;
    auto h = std::make_shared<eng::Mesh>();
    h->name = "head lights";
    float ly = b.hood - 0.2f;
    for (float sx : {-1.0f, 1.0f}) {
        // Standing just proud of the nose, where the front panel is narrower than the body.
        addBox(*h, {sx * (hw - 0.34f), ly, b.front + 0.02f}, {0.3f, b.type == 4 ? 0.26f : 0.15f, 0.06f});
    }
    if (b.sh.lightBar)
        for (int i = -2; i <= 2; ++i)
            addBox(*h, {i * 0.3f, b.roof + 0.2f, b.sh.cabinRear - 0.25f + 0.05f}, {0.2f, 0.12f, 0.1f});
    meshObject(s, "Head Lights", &body, h, part("head lights", "lamp", {1.0f, 0.95f, 0.8f, 1}));
    auto tl = std::make_shared<eng::Mesh>();
    tl->name = "tail lights";
    for (float sx : {-1.0f, 1.0f})
        addBox(*tl, {sx * (hw - 0.2f), b.tailTop - 0.22f, b.rear - 0.02f}, {0.2f, 0.24f, 0.08f});
    meshObject(s, "Tail Lights", &body, tl, part("tail lights", "lamp", {0.85f, 0.08f, 0.06f, 1}));
}

} // namespace

std::vector<eng::MaterialPtr> buildVehicleBody(eng::Scene& s, eng::SceneObject& body,
                                               const data::VehicleLook& look, const BodyFrame& f) {
    const BodyLines b = bodyLines(look, f);
    auto paint = part("paint", "lit", look.paint);
    auto trim = part("trim", "lit", {0.09f, 0.09f, 0.1f, 1});
    buildPanels(s, body, b, paint);
    buildCabin(s, body, b, paint);
    buildGlass(s, body, b, part("glass", "glass", look.glass));
    buildTrim(s, body, b, f, trim);
    buildSpareWheel(s, body, b, f, trim);
    buildLights(s, body, b);
    buildLivery(s, body, b, look);
    // Mud lies thickest along the sills and thins out towards the beltline.
    for (const char* name : {"Panels", "Cabin", "Trim", "Livery"})
        if (eng::SceneObject* o = body.findChild(name))
            if (auto* r = o->getComponent<eng::MeshRenderer>()) takeMud(*r->mesh, b.base, b.belt + 0.1f);
    std::vector<eng::MaterialPtr> muddy{paint, trim};
    if (eng::SceneObject* o = body.findChild("Livery"))
        if (auto* r = o->getComponent<eng::MeshRenderer>()) muddy.push_back(r->commonMaterial());
    return muddy;
}

} // namespace content
