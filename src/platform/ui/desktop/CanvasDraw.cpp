/*
 * Paints a Canvas into a pixel rectangle through an ImGui draw list, back to front: the grid of
 * cells, then lines, dots and markers. Positions come as fractions of the rectangle and are
 * stretched to it, while line widths, dot radii and marker sizes are multiplied by the scale and
 * held to a small minimum. Nothing is kept between calls.
 */
#include "platform/ui/desktop/CanvasDraw.h"

#include <algorithm>
#include <cmath>

namespace eng::desktop {

namespace {

ImU32 colour(const glm::vec4& c) {
    // Clamps, then rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128, and 1.2 gives 255.
    auto b = [](float v) { return int(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return IM_COL32(b(c.r), b(c.g), b(c.b), b(c.a));
}

} // namespace

void drawCanvas(ImDrawList* dl, const Canvas& canvas, ImVec2 min, ImVec2 max, float scale) {
    const float w = max.x - min.x, h = max.y - min.y;
    auto to = [&](glm::vec2 p) { return ImVec2(min.x + p.x * w, min.y + p.y * h); };
    const glm::vec4 tint = canvas.color;
    // Cells lie row by row from the top; a grid holding fewer cells than its size claims is
    // skipped whole rather than read past its end.
    if (canvas.cellsWide > 0 && canvas.cellsHigh > 0 &&
        canvas.cells.size() >= std::size_t(canvas.cellsWide) * canvas.cellsHigh) {
        const float cw = w / float(canvas.cellsWide), ch = h / float(canvas.cellsHigh);
        for (int j = 0; j < canvas.cellsHigh; ++j)
            for (int i = 0; i < canvas.cellsWide; ++i) {
                ImVec2 a(min.x + i * cw, min.y + j * ch);
                // A hair wider than a cell, so no seams show between them.
                ImVec2 b(a.x + cw + 0.5f, a.y + ch + 0.5f);
                dl->AddRectFilled(a, b, colour(canvas.cells[std::size_t(j) * canvas.cellsWide + i] * tint));
            }
    }
    dl->PushClipRect(min, max, true);
    for (const Canvas::Line& l : canvas.lines) {
        if (l.points.size() < 2) continue;
        std::vector<ImVec2> pts;
        pts.reserve(l.points.size());
        for (glm::vec2 p : l.points)
            pts.push_back(to(p));
        dl->AddPolyline(pts.data(), int(pts.size()), colour(l.color), l.closed ? ImDrawFlags_Closed : 0,
                        std::max(1.0f, l.width * scale));
    }
    for (const Canvas::Dot& d : canvas.dots)
        dl->AddCircleFilled(to(d.at), std::max(1.0f, d.radius * scale), colour(d.color), 16);
    for (const Canvas::Marker& m : canvas.markers) {
        ImVec2 c = to(m.at);
        float s = std::max(2.0f, m.size * scale);
        // Heading 0 points up and turns clockwise, as y grows downwards: at pi/2 the tip lies at
        // c.x + s.
        auto corner = [&](float angle, float r) {
            return ImVec2(c.x + std::sin(m.heading + angle) * r, c.y - std::cos(m.heading + angle) * r);
        };
        dl->AddTriangleFilled(corner(0.0f, s), corner(2.5f, s * 0.75f), corner(-2.5f, s * 0.75f),
                              colour(m.color));
    }
    dl->PopClipRect();
}

} // namespace eng::desktop
