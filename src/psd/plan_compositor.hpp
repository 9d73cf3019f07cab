#pragma once
// Compositing a draw plan onto one picture, the way every picture of a document
// is made (thumbnails, the template builder's images): a group drawn on its own
// gathers its members in a picture of its own, blended down with the group's
// mode and opacity once the group is done.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "psd/composite.hpp"
#include "psd/layer_tree.hpp"
#include "psd/reader.hpp"

namespace kalemo::psd {

// The layer's box on the scaled document canvas, by the decoder's own rounding.
struct CanvasBox {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return !(x1 > x0 && y1 > y0); }
};
CanvasBox layer_canvas_box(const PsdLayer& layer, double scale);

class PlanCompositor {
public:
    static constexpr std::size_t whole = std::numeric_limits<std::size_t>::max();

    // `canvas` lies at (x, y) on the scaled document canvas. Only the plan's
    // groups within the draw-list range [scope_first, scope_last) are drawn on
    // their own here; the caller applies those around it.
    PlanCompositor(const PsdDoc& doc, const DrawPlan& plan, double scale, RgbaImage& canvas, std::int64_t x = 0,
                   std::int64_t y = 0, std::size_t scope_first = 0, std::size_t scope_last = whole);
    PlanCompositor(const PlanCompositor&) = delete;
    PlanCompositor& operator=(const PlanCompositor&) = delete;

    // The pixels of draw-list entry `i`, placed on the document canvas. Calls
    // come in draw order; entries without pixels may be left out.
    void draw_layer(std::size_t i, const LayerPixels& pixels);
    // A picture of the entries [first, last) with the groups inside that range
    // already applied, blended as one layer.
    void draw_picture(std::size_t first, std::size_t last, const LayerPixels& picture, float opacity,
                      std::uint8_t blend);
    // Blends down the groups still open; the canvas is whole afterwards.
    void finish();

private:
    struct OpenGroup {
        const BlendGroup* group;
        RgbaImage image;
        std::int64_t x, y;  // on the document canvas
        // Past the budget for pictures: its members are drawn into the picture it lies in,
        // with its opacity, as if it passed through.
        bool folded = false;
    };
    // Where drawing goes now: the innermost open picture, or the canvas (null), and the opacity
    // of the folded groups inside it.
    struct Target {
        RgbaImage* image;
        std::int64_t x, y;
        float opacity;
    };
    Target target();
    // Closes the open groups that do not hold [first, last) and opens those that
    // do, leaving out those inside it when `inside_applied`.
    void enter(std::size_t first, std::size_t last, bool inside_applied);
    void open(const BlendGroup& group);
    void close_innermost();
    void copy_backdrop(OpenGroup& opened);
    void draw(const LayerPixels& pixels, std::int64_t x, std::int64_t y, float opacity, std::uint8_t blend);

    const PsdDoc& m_doc;
    const DrawPlan& m_plan;
    double m_scale;
    RgbaImage& m_canvas;
    std::int64_t m_x, m_y;
    std::size_t m_scope_first, m_scope_last;
    std::size_t m_next_group = 0;       // the first of the plan's groups not yet met
    std::vector<OpenGroup> m_open;      // innermost last
    std::uint64_t m_picture_bytes = 0;  // held by the open groups' pictures
    std::uint64_t m_picture_budget;
};

// What the open groups' pictures of one compositor may hold at once: groups nested deeper are
// drawn as if they passed through. Four canvases, and never less than this.
inline constexpr std::uint64_t MIN_GROUP_PICTURE_BUDGET = std::uint64_t(256) << 20;

}  // namespace kalemo::psd
