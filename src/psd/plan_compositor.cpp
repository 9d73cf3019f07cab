/*
 * Draws layers and ready-made pictures in draw order, while a stack of open groups decides where
 * the pixels land. Each drawing call first closes the groups that do not hold its range, which
 * blends their pictures into whatever lies below, and opens those that do; then it draws into the
 * innermost picture or the canvas. The position in the plan's group list only moves forward, so
 * calls out of order would miss groups. Positions stay in document coordinates until the last
 * step, where the target's origin is subtracted.
 */
#include "psd/plan_compositor.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace kalemo::psd {

// Rounds outwards so that partly covered pixels count: columns 1 to 4 at scale 0.5 give 0 to 2.
CanvasBox layer_canvas_box(const PsdLayer& layer, double scale) {
    return {std::floor(layer.left * scale), std::floor(layer.top * scale), std::ceil(layer.right * scale),
            std::ceil(layer.bottom * scale)};
}

// Keeps references to the document, plan and canvas, so they must outlive this object. The budget
// is fixed here from the canvas size: 4000 × 4000 pixels take 64,000,000 bytes, and four times
// that is still below the minimum of 268,435,456, while 5000 × 5000 gets 400,000,000.
PlanCompositor::PlanCompositor(const PsdDoc& doc, const DrawPlan& plan, double scale, RgbaImage& canvas, std::int64_t x,
                               std::int64_t y, std::size_t scope_first, std::size_t scope_last)
    : m_doc(doc),
      m_plan(plan),
      m_scale(scale),
      m_canvas(canvas),
      m_x(x),
      m_y(y),
      m_scope_first(scope_first),
      m_scope_last(scope_last),
      m_picture_budget(std::max(MIN_GROUP_PICTURE_BUDGET, 4 * std::uint64_t(canvas.rgba.size()))) {}

void PlanCompositor::draw_layer(std::size_t i, const LayerPixels& pixels) {
    enter(i, i + 1, false);
    const FlatLayer& entry = m_plan.entries[i];
    draw(pixels, pixels.x, pixels.y, entry.draw_opacity, entry.blend);
}

void PlanCompositor::draw_picture(std::size_t first, std::size_t last, const LayerPixels& picture, float opacity,
                                  std::uint8_t blend) {
    enter(first, last, true);
    draw(picture, picture.x, picture.y, opacity, blend);
}

// Groups that hold the last drawn entry are still open at the end, and their pixels are missing
// from the canvas until this runs.
void PlanCompositor::finish() {
    while (!m_open.empty()) close_innermost();
}

void PlanCompositor::enter(std::size_t first, std::size_t last, bool inside_applied) {
    auto holds = [&](const BlendGroup& g) { return g.first <= first && last <= g.last; };
    while (!m_open.empty() && !holds(*m_open.back().group)) close_innermost();
    // The plan lists a group before the groups inside it, by first entry: those
    // passed over here end before this range or lie inside it, and no later
    // range (they come in draw order) can fall in them again.
    const std::vector<BlendGroup>& groups = m_plan.groups;
    // Compares with <= because a group's first entries may have been left out as empty: a group
    // over entries 2 to 5 must still open when entry 3 is the first one drawn.
    while (m_next_group < groups.size() && groups[m_next_group].first <= first) {
        const BlendGroup& g = groups[m_next_group++];
        const bool in_scope = m_scope_first <= g.first && g.last <= m_scope_last;
        const bool inside = first <= g.first && g.last <= last;
        // For a picture of entries 2 to 5, a group of exactly that range is already in it and
        // stays closed, while a group of 0 to 8 around it is opened.
        if (in_scope && holds(g) && !(inside_applied && inside)) open(g);
    }
}

void PlanCompositor::open(const BlendGroup& group) {
    // Its members' boxes, cut to the canvas, with a pixel of room: the
    // decoder's edges can round outwards.
    CanvasBox all{double(m_canvas.w), double(m_canvas.h), 0, 0};
    for (std::size_t i = group.first; i < group.last; ++i) {
        const CanvasBox b = layer_canvas_box(m_doc.layers[m_plan.entries[i].layer_index], m_scale);
        if (b.empty()) continue;
        all = {std::min(all.x0, b.x0 - double(m_x)), std::min(all.y0, b.y0 - double(m_y)),
               std::max(all.x1, b.x1 - double(m_x)), std::max(all.y1, b.y1 - double(m_y))};
    }
    // Clamping keeps a group's picture no larger than the canvas. With a canvas 100 wide at x =
    // 50, members over 60 to 70 give 10 to 20, widened to 9 to 21, so the picture is 12 wide and
    // lies at document x = 59.
    all = {std::max(all.x0 - 1, 0.0), std::max(all.y0 - 1, 0.0), std::min(all.x1 + 1, double(m_canvas.w)),
           std::min(all.y1 + 1, double(m_canvas.h))};
    OpenGroup opened{&group, RgbaImage{}, m_x, m_y};
    const std::uint64_t bytes = all.empty() ? 0 : std::uint64_t(all.x1 - all.x0) * std::uint64_t(all.y1 - all.y0) * 4;
    if (m_picture_bytes + bytes > m_picture_budget) {
        opened.folded = true;
    } else if (!all.empty()) {
        opened.image = RgbaImage::transparent(std::uint64_t(all.x1 - all.x0), std::uint64_t(all.y1 - all.y0));
        opened.x = m_x + std::int64_t(all.x0);
        opened.y = m_y + std::int64_t(all.y0);
        m_picture_bytes += bytes;
        // Must run before the group is pushed, since the copy's source is found through target(),
        // which would otherwise return this new picture itself.
        if (group.on_backdrop) copy_backdrop(opened);
    }
    m_open.push_back(std::move(opened));
}

void PlanCompositor::copy_backdrop(OpenGroup& opened) {
    const Target below = target();
    const RgbaImage& from = below.image ? *below.image : m_canvas;
    RgbaImage& to = opened.image;
    const std::int64_t dx = opened.x - below.x, dy = opened.y - below.y;
    const std::int64_t c0 = std::max<std::int64_t>(0, -dx),
                       c1 = std::min(std::int64_t(to.w), std::int64_t(from.w) - dx);
    const std::int64_t r0 = std::max<std::int64_t>(0, -dy),
                       r1 = std::min(std::int64_t(to.h), std::int64_t(from.h) - dy);
    // Without this a negative width would turn into a huge unsigned byte count in memcpy. Rows
    // need no such check, as the loop simply does not run.
    if (c1 <= c0) return;
    for (std::int64_t r = r0; r < r1; ++r)
        std::memcpy(to.rgba.data() + (r * std::int64_t(to.w) + c0) * 4,
                    from.rgba.data() + ((r + dy) * std::int64_t(from.w) + c0 + dx) * 4, std::size_t(c1 - c0) * 4);
}

// Multiplies the opacities of the folded groups met on the way out: 0.5 inside 0.8 gives 0.4. The
// picture's own group is not included, because its opacity is applied when it closes. The image
// pointer leads into m_open and holds only until that changes.
PlanCompositor::Target PlanCompositor::target() {
    float opacity = 1.0f;
    for (auto it = m_open.rbegin(); it != m_open.rend(); ++it) {
        if (!it->folded) return {&it->image, it->x, it->y, opacity};
        opacity *= it->group->opacity;
    }
    return {nullptr, m_x, m_y, opacity};
}

void PlanCompositor::close_innermost() {
    OpenGroup done = std::move(m_open.back());
    m_open.pop_back();
    // The members of a folded group were already drawn further out with its opacity, so nothing is
    // left to blend and no bytes were counted for it.
    if (done.folded) return;
    // Has to come before the move below, which takes the pixels away and with them the size.
    m_picture_bytes -= done.image.rgba.size();
    const LayerPixels picture{std::move(done.image.rgba), saturate_i32(double(done.x)), saturate_i32(double(done.y)),
                              done.image.w, done.image.h};
    // This picture began as a copy of what lies below, so it is mixed back by opacity alone, with
    // no blend mode.
    if (done.group->on_backdrop) {
        const Target onto = target();
        mix_layer_at(onto.image ? *onto.image : m_canvas, picture, done.x - onto.x, done.y - onto.y,
                     done.group->opacity * onto.opacity);
        return;
    }
    draw(picture, done.x, done.y, done.group->opacity, done.group->blend);
}

void PlanCompositor::draw(const LayerPixels& pixels, std::int64_t x, std::int64_t y, float opacity,
                          std::uint8_t blend) {
    const Target onto = target();
    composite_layer_at(onto.image ? *onto.image : m_canvas, pixels, x - onto.x, y - onto.y, opacity * onto.opacity,
                       blend);
}

}  // namespace kalemo::psd
