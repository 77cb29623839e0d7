#include "platform/ui/desktop/Sprites.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace eng::desktop {

namespace {

constexpr float kPi = 3.14159265f;

// Scales the colour channels by `k` and the tint's own alpha by `alpha`. A `k` above 1 lightens
// until a channel is full: 0.8 with k = 1.4 would be 1.12 and is held at 1.0.
ImU32 shade(ImU32 c, float k, float alpha = 1.0f) {
    ImVec4 v = ImGui::ColorConvertU32ToFloat4(c);
    return ImGui::ColorConvertFloat4ToU32(
        ImVec4(std::min(v.x * k, 1.0f), std::min(v.y * k, 1.0f), std::min(v.z * k, 1.0f), v.w * alpha));
}

struct Box {
    ImVec2 c;
    float r; // half of the shorter side: pictures keep their shape in any rect
    // Unit coordinates to pixels: with c = (100, 50) and r = 20, at(-0.5, 0.25) is (90, 55).
    ImVec2 at(float x, float y) const { return {c.x + x * r, c.y + y * r}; }
};

// The model arrow points right and is turned by `angle` around the centre. As y grows downwards,
// positive angles turn clockwise on screen: kPi / 2 takes the tip from (0.85, 0) to (0, 0.85), so
// it points down.
void arrow(ImDrawList* dl, const Box& b, float angle, ImU32 col) {
    auto rot = [&](float x, float y) {
        float cs = std::cos(angle), sn = std::sin(angle);
        return b.at(x * cs - y * sn, x * sn + y * cs);
    };
    // Two pieces meeting edge to edge; smoothing their shared edge would leave a seam in see-through colours.
    ImDrawListFlags flags = dl->Flags;
    dl->Flags &= ~ImDrawListFlags_AntiAliasedFill;
    // Head and shaft meet at x = 0.05 without overlapping, so a see-through tint is not laid down
    // twice.
    dl->AddTriangleFilled(rot(0.85f, 0), rot(0.05f, -0.7f), rot(0.05f, 0.7f), col);
    dl->AddQuadFilled(rot(-0.8f, -0.28f), rot(0.05f, -0.28f), rot(0.05f, 0.28f), rot(-0.8f, 0.28f), col);
    // The draw list is shared with whatever is drawn next, so its smoothing setting has to be put
    // back.
    dl->Flags = flags;
}

void lock(ImDrawList* dl, const Box& b, ImU32 col) {
    // With y down, the angles from pi to 2 pi run over the top, which gives the upper half of the
    // shackle.
    dl->PathArcTo(b.at(0, -0.2f), 0.45f * b.r, kPi, 2 * kPi, 20);
    // PathStroke also empties the path; points left in it would join the next shape.
    dl->PathStroke(col, 0, 0.17f * b.r);
    // The straight legs end at y = 0.05, just inside the body that starts at 0, so no gap shows
    // between them.
    dl->AddLine(b.at(-0.45f, -0.2f), b.at(-0.45f, 0.05f), col, 0.17f * b.r);
    dl->AddLine(b.at(0.45f, -0.2f), b.at(0.45f, 0.05f), col, 0.17f * b.r);
    dl->AddRectFilled(b.at(-0.72f, 0.0f), b.at(0.72f, 0.95f), col, 0.12f * b.r);
    // A draw list can only add paint, so the keyhole is a darker tone of the tint, not a real
    // opening.
    ImU32 hole = shade(col, 0.35f);
    dl->AddCircleFilled(b.at(0, 0.38f), 0.14f * b.r, hole, 16);
    dl->AddRectFilled(b.at(-0.06f, 0.4f), b.at(0.06f, 0.72f), hole);
}

void coin(ImDrawList* dl, const Box& b, ImU32 col) {
    // Back to front: the dark edge, the face, an engraved ring and bar, then a pale glint at the
    // upper left.
    dl->AddCircleFilled(b.c, 0.95f * b.r, shade(col, 0.75f), 40);
    dl->AddCircleFilled(b.c, 0.8f * b.r, col, 40);
    dl->AddCircle(b.c, 0.62f * b.r, shade(col, 0.7f), 40, 0.08f * b.r);
    dl->AddRectFilled(b.at(-0.1f, -0.4f), b.at(0.1f, 0.4f), shade(col, 0.7f), 0.05f * b.r);
    dl->AddCircleFilled(b.at(-0.3f, -0.35f), 0.12f * b.r, shade(col, 1.4f, 0.8f), 12);
}

void wheel(ImDrawList* dl, const Box& b, ImU32 col) {
    // Tyre and tread have fixed opaque colours; `col` tints just the rim, spokes and hub.
    ImU32 tyre = IM_COL32(30, 30, 32, 255);
    dl->AddCircleFilled(b.c, 0.97f * b.r, tyre, 48);
    for (int i = 0; i < 24; ++i) { // tread blocks
        float a = i * 2 * kPi / 24;
        dl->AddLine(b.at(0.8f * std::cos(a), 0.8f * std::sin(a)),
                    b.at(0.97f * std::cos(a), 0.97f * std::sin(a)), IM_COL32(60, 60, 64, 255), 0.06f * b.r);
    }
    dl->AddCircleFilled(b.c, 0.62f * b.r, col, 40);
    // The darker disc leaves a rim between radius 0.5 and 0.62. The spokes reach 0.52, so they run
    // into the rim without a gap.
    dl->AddCircleFilled(b.c, 0.5f * b.r, shade(col, 0.55f), 40);
    for (int i = 0; i < 5; ++i) {
        // Spokes stand 72 degrees apart, and the quarter turn back puts the first one straight up.
        float a = i * 2 * kPi / 5 - kPi / 2;
        dl->AddLine(b.c, b.at(0.52f * std::cos(a), 0.52f * std::sin(a)), col, 0.14f * b.r);
    }
    dl->AddCircleFilled(b.c, 0.16f * b.r, shade(col, 1.2f), 20);
}

void splash(ImDrawList* dl, const Box& b, ImU32 col) {
    ImU32 water = shade(col, 1.0f, 0.85f), light = shade(col, 1.35f, 0.7f);
    // A crown of water and drops thrown out from it.
    dl->AddCircleFilled(b.at(0, 0.25f), 0.55f * b.r, water, 40);
    // Nine spikes in steps of 22.5 degrees from pi to 2 pi fan over the upper half, both ends
    // included. The middle one, i = 4, has its tip at (0, -0.65).
    for (int i = 0; i < 9; ++i) {
        float a = kPi + i * kPi / 8;
        ImVec2 tip = b.at(std::cos(a) * 0.95f, 0.2f + std::sin(a) * 0.85f);
        // The base corners lie 0.45 from the disc's centre, inside its radius of 0.55, so each
        // spike grows out of the water.
        dl->AddTriangleFilled(b.at(std::cos(a - 0.2f) * 0.45f, 0.25f + std::sin(a - 0.2f) * 0.45f), tip,
                              b.at(std::cos(a + 0.2f) * 0.45f, 0.25f + std::sin(a + 0.2f) * 0.45f), water);
        // The outermost drops sit at x = -1.1 and 1.1, a little outside the box's square.
        dl->AddCircleFilled(b.at(std::cos(a) * 1.1f, 0.2f + std::sin(a) * 1.0f), 0.07f * b.r, light, 12);
    }
    dl->AddCircleFilled(b.at(-0.18f, 0.1f), 0.14f * b.r, light, 16);
}

void gear(ImDrawList* dl, const Box& b, ImU32 col) {
    for (int i = 0; i < 8; ++i) {
        float a = i * kPi / 4;
        // Eight thick lines, 45 degrees apart, are the teeth. They start at 0.45, well under the
        // 0.65 disc drawn next, so their inner ends merge into it.
        dl->AddLine(b.at(0.45f * std::cos(a), 0.45f * std::sin(a)),
                    b.at(0.9f * std::cos(a), 0.9f * std::sin(a)), col, 0.28f * b.r);
    }
    dl->AddCircleFilled(b.c, 0.65f * b.r, col, 32);
    dl->AddCircleFilled(b.c, 0.28f * b.r, shade(col, 0.3f, 0.9f), 24);
}

void star(ImDrawList* dl, const Box& b, ImU32 col) {
    ImVec2 pts[10];
    for (int i = 0; i < 10; ++i) {
        // Even points are the tips at 0.95 and odd ones the notches at 0.42, 36 degrees apart,
        // starting from the top.
        float a = -kPi / 2 + i * kPi / 5, rr = (i % 2) ? 0.42f : 0.95f;
        pts[i] = b.at(rr * std::cos(a), rr * std::sin(a));
    }
    // A star is not convex, so it is filled as a fan of triangles from the centre; the modulo
    // joins point 9 back to point 0.
    for (int i = 0; i < 10; ++i)
        dl->AddTriangleFilled(b.c, pts[i], pts[(i + 1) % 10], col);
}

void car(ImDrawList* dl, const Box& b, ImU32 col) {
    dl->AddRectFilled(b.at(-0.95f, -0.05f), b.at(0.95f, 0.45f), col, 0.12f * b.r);
    dl->AddQuadFilled(b.at(-0.55f, -0.05f), b.at(-0.35f, -0.5f), b.at(0.35f, -0.5f), b.at(0.6f, -0.05f), col);
    ImU32 glass = shade(col, 0.4f, 0.9f);
    // The two windows stop at x = -0.03 and 0.03, which leaves a strip of body colour between them
    // as the door pillar.
    dl->AddQuadFilled(b.at(-0.45f, -0.1f), b.at(-0.3f, -0.42f), b.at(-0.03f, -0.42f), b.at(-0.03f, -0.1f),
                      glass);
    dl->AddQuadFilled(b.at(0.03f, -0.1f), b.at(0.03f, -0.42f), b.at(0.3f, -0.42f), b.at(0.5f, -0.1f), glass);
    // Wheels are centred on the lower edge of the body, so half of each hangs below it.
    for (float x : {-0.55f, 0.55f}) {
        dl->AddCircleFilled(b.at(x, 0.45f), 0.25f * b.r, IM_COL32(25, 25, 25, 255), 20);
        dl->AddCircleFilled(b.at(x, 0.45f), 0.11f * b.r, IM_COL32(170, 170, 170, 255), 12);
    }
}

// Expects `n` in lower case already. `min` and `max` matter just to the splash and the plain card;
// the other pictures depend on `b` alone.
void draw(ImDrawList* dl, const std::string& n, const Box& b, ImU32 col, ImVec2 min, ImVec2 max) {
    float t = 0.14f * b.r; // stroke width
    if (n == "lock")
        lock(dl, b, col);
    else if (n == "coin" || n == "coins" || n == "cash")
        coin(dl, b, col);
    else if (n == "wheel" || n == "logo")
        wheel(dl, b, col);
    else if (n == "splash" || n == "water") {
        // Full-width overlays spread the splash over their whole rect.
        Box wide{b.c, std::max(max.x - min.x, max.y - min.y) * 0.38f};
        // A 300x100 rect has a ratio of 3, above 2.5, so the radius becomes 114 instead of 50. The
        // splash then fills the width and runs past the top and bottom of the rect.
        splash(dl, (max.x - min.x) > 2.5f * (max.y - min.y) ? wide : b, col);
    } else if (n == "arrow_right" || n == "right" || n == "arrow")
        arrow(dl, b, 0, col);
    else if (n == "arrow_left" || n == "left" || n == "back")
        arrow(dl, b, kPi, col);
    else if (n == "arrow_up" || n == "up")
        arrow(dl, b, -kPi / 2, col);
    else if (n == "arrow_down" || n == "down")
        arrow(dl, b, kPi / 2, col);
    else if (n == "pause") {
        dl->AddRectFilled(b.at(-0.55f, -0.7f), b.at(-0.15f, 0.7f), col, 0.08f * b.r);
        dl->AddRectFilled(b.at(0.15f, -0.7f), b.at(0.55f, 0.7f), col, 0.08f * b.r);
    } else if (n == "play")
        dl->AddTriangleFilled(b.at(-0.5f, -0.75f), b.at(0.75f, 0), b.at(-0.5f, 0.75f), col);
    else if (n == "next") {
        dl->AddTriangleFilled(b.at(-0.8f, -0.6f), b.at(0.0f, 0), b.at(-0.8f, 0.6f), col);
        dl->AddTriangleFilled(b.at(0.0f, -0.6f), b.at(0.8f, 0), b.at(0.0f, 0.6f), col);
    } else if (n == "restart" || n == "retry" || n == "replay") {
        // The arc runs from -63 to 261 degrees, which leaves a 36 degree gap at the top; the
        // arrowhead sits over the end at -63.
        dl->PathArcTo(b.c, 0.62f * b.r, -kPi * 0.35f, kPi * 1.45f, 32);
        dl->PathStroke(col, 0, t * 1.3f);
        dl->AddTriangleFilled(b.at(0.25f, -0.95f), b.at(0.75f, -0.45f), b.at(0.2f, -0.3f), col);
    } else if (n == "home" || n == "menu") {
        dl->AddTriangleFilled(b.at(-0.9f, -0.05f), b.at(0, -0.85f), b.at(0.9f, -0.05f), col);
        dl->AddRectFilled(b.at(-0.62f, -0.1f), b.at(0.62f, 0.8f), col);
        dl->AddRectFilled(b.at(-0.16f, 0.3f), b.at(0.16f, 0.8f), shade(col, 0.35f));
    } else if (n == "settings" || n == "gear")
        gear(dl, b, col);
    else if (n == "sound" || n == "speaker" || n == "sound_off") {
        dl->AddRectFilled(b.at(-0.8f, -0.25f), b.at(-0.4f, 0.25f), col);
        dl->AddQuadFilled(b.at(-0.4f, -0.25f), b.at(0.05f, -0.7f), b.at(0.05f, 0.7f), b.at(-0.4f, 0.25f),
                          col);
        // Both names share the speaker body above; the muted one gets a cross where the sound
        // waves would be.
        if (n == "sound_off") {
            dl->AddLine(b.at(0.3f, -0.35f), b.at(0.9f, 0.35f), col, t);
            dl->AddLine(b.at(0.3f, 0.35f), b.at(0.9f, -0.35f), col, t);
        } else {
            // Each wave is an arc of about 46 degrees either side of straight right, centred on
            // the mouth of the cone.
            dl->PathArcTo(b.at(0.05f, 0), 0.45f * b.r, -0.8f, 0.8f, 12);
            dl->PathStroke(col, 0, t * 0.8f);
            dl->PathArcTo(b.at(0.05f, 0), 0.8f * b.r, -0.8f, 0.8f, 16);
            dl->PathStroke(col, 0, t * 0.8f);
        }
    } else if (n == "music") {
        dl->AddCircleFilled(b.at(-0.45f, 0.55f), 0.25f * b.r, col, 20);
        dl->AddCircleFilled(b.at(0.45f, 0.4f), 0.25f * b.r, col, 20);
        // Stems stand 0.2 right of their note heads' centres, within the head radius of 0.25, so
        // they stay attached.
        dl->AddLine(b.at(-0.25f, 0.55f), b.at(-0.25f, -0.75f), col, t);
        dl->AddLine(b.at(0.65f, 0.4f), b.at(0.65f, -0.9f), col, t);
        dl->AddQuadFilled(b.at(-0.3f, -0.75f), b.at(0.7f, -0.9f), b.at(0.7f, -0.6f), b.at(-0.3f, -0.45f),
                          col);
    } else if (n == "star")
        star(dl, b, col);
    else if (n == "car" || n == "vehicle" || n == "garage")
        car(dl, b, col);
    else if (n == "video" || n == "ad") {
        dl->AddRectFilled(b.at(-0.9f, -0.5f), b.at(0.35f, 0.5f), col, 0.12f * b.r);
        dl->AddTriangleFilled(b.at(0.35f, 0), b.at(0.9f, -0.45f), b.at(0.9f, 0.45f), col);
    } else if (n == "cart" || n == "shop") {
        dl->AddLine(b.at(-0.95f, -0.7f), b.at(-0.65f, -0.7f), col, t);
        dl->AddQuadFilled(b.at(-0.65f, -0.5f), b.at(0.9f, -0.5f), b.at(0.7f, 0.25f), b.at(-0.45f, 0.25f),
                          col);
        dl->AddCircleFilled(b.at(-0.35f, 0.6f), 0.16f * b.r, col, 12);
        dl->AddCircleFilled(b.at(0.55f, 0.6f), 0.16f * b.r, col, 12);
    } else if (n == "trophy" || n == "leaderboard" || n == "achievements") {
        // From 0 to pi is the lower half with y down. Filling it closes the arc straight across
        // and makes the bowl, which reaches y = 0.25 and overlaps the stem starting at 0.2.
        dl->PathArcTo(b.at(0, -0.35f), 0.6f * b.r, 0, kPi, 20);
        dl->PathFillConvex(col);
        dl->AddRectFilled(b.at(-0.6f, -0.75f), b.at(0.6f, -0.35f), col);
        dl->AddRectFilled(b.at(-0.1f, 0.2f), b.at(0.1f, 0.6f), col);
        dl->AddRectFilled(b.at(-0.45f, 0.6f), b.at(0.45f, 0.85f), col, 0.05f * b.r);
    } else if (n == "close" || n == "x") {
        dl->AddLine(b.at(-0.6f, -0.6f), b.at(0.6f, 0.6f), col, t * 1.4f);
        dl->AddLine(b.at(-0.6f, 0.6f), b.at(0.6f, -0.6f), col, t * 1.4f);
    } else if (n == "check" || n == "tick" || n == "ok") {
        dl->AddLine(b.at(-0.7f, 0.0f), b.at(-0.2f, 0.5f), col, t * 1.4f);
        dl->AddLine(b.at(-0.2f, 0.5f), b.at(0.75f, -0.55f), col, t * 1.4f);
    } else {
        // An unknown name fills the caller's whole rect, not the centred square the pictures use.
        dl->AddRectFilled(min, max, col, 0.1f * b.r);
    }
}

std::string lower(std::string s) {
    // Taking the character as unsigned matters: std::tolower is undefined for negative values
    // other than EOF, which a plain char can hold for non-ASCII bytes.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

} // namespace

void drawSprite(ImDrawList* dl, const std::string& name, ImVec2 min, ImVec2 max, ImU32 color) {
    // The shorter side decides the size: a 200x80 rect gives r = 40, centred, with the spare width
    // left empty.
    Box b{{(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}, std::min(max.x - min.x, max.y - min.y) * 0.5f};
    // Skips rects whose shorter side is one pixel or less, and inverted ones, where `r` is
    // negative.
    if (b.r <= 0.5f) return;
    draw(dl, lower(name), b, color, min, max);
}

} // namespace eng::desktop
