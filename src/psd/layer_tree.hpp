#pragma once
// The group tree of a document and its draw list: the visible layers, bottom
// first, with their effective opacity, blend code and group path.

#include <array>
#include <cstdint>
#include <string_view>
#include <string>
#include <vector>

#include "psd/reader.hpp"

namespace kalemo::psd {

struct LayerNode {
    enum class Kind { layer, group };
    Kind kind = Kind::layer;
    std::size_t layer_index = 0;      // the layer, or the group's own record
    std::vector<LayerNode> children;  // groups only, bottom-most first
};

// Blend codes. Colour is a mode of its own only by name: it is drawn as normal.
enum BlendCode : std::uint8_t {
    BLEND_NORMAL,
    BLEND_MULTIPLY,
    BLEND_SCREEN,
    BLEND_COLOR,
    BLEND_OVERLAY,
    BLEND_DARKEN,
    BLEND_LIGHTEN,
    BLEND_COLOR_DODGE,
    BLEND_COLOR_BURN,
    BLEND_HARD_LIGHT,
    BLEND_SOFT_LIGHT,
    BLEND_DIFFERENCE,
    BLEND_EXCLUSION,
};

struct FlatLayer {
    std::vector<std::string> groups;  // enclosing group names, outermost first
    std::size_t layer_index = 0;
    float opacity = 1.0f;    // its own and every enclosing group's, multiplied
    std::uint8_t blend = 0;  // a BlendCode
    // What compositing draws it with: its own opacity and those of the groups
    // drawn without a picture between it and the innermost group with one.
    float draw_opacity = 1.0f;
};

// A group that is composited as a picture of its own. A group with a mode gathers
// its members in a picture that starts empty, blended down with its mode and
// opacity. A pass-through group below full opacity starts its picture as the
// backdrop, so that its members blend with what lies below, and the picture
// then takes the backdrop's place at the group's opacity: the opacity applies
// once to what the members make, not to each member.
struct BlendGroup {
    std::size_t first = 0, last = 0;  // its draw-list entries, [first, last); never empty
    float opacity = 1.0f;             // relative to the group it is drawn into, as `draw_opacity`
    std::uint8_t blend = 0;
    bool on_backdrop = false;  // the pass-through kind
};

struct DrawPlan {
    std::vector<FlatLayer> entries;
    std::vector<BlendGroup> groups;  // by `first`, an enclosing group before the groups inside it
};

// Groups nested deeper than this are taken apart: their members join the
// level that holds them. It bounds the tree's depth for every later walk.
inline constexpr std::size_t MAX_GROUP_DEPTH = 256;

// Malformed nesting is repaired: an unclosed group's members join the level
// below, a group record without a divider becomes an empty group.
std::vector<LayerNode> build_layer_tree(const std::vector<PsdLayer>& layers);

// Appends the draw-list entries of `nodes` and their descendants to `out`.
// Walks with its own stack, so no nesting depth can exhaust the thread's.
void flatten_layers(const PsdDoc& doc, const std::vector<LayerNode>& nodes, std::vector<std::string> path,
                    float parent_opacity, std::vector<FlatLayer>& out);

// The draw list of a whole document.
std::vector<FlatLayer> draw_list(const PsdDoc& doc);
// The draw list with the groups that compositing draws on their own.
DrawPlan draw_plan(const PsdDoc& doc);
// The same from the document's tree, already built.
DrawPlan draw_plan(const PsdDoc& doc, const std::vector<LayerNode>& tree);

std::uint8_t blend_code(const std::array<char, 4>& blend_key);
// The name the page's canvas gives the mode ("multiply", "overlay",
// "color-dodge", …), or empty for normal.
std::string_view blend_name(std::uint8_t code);

}  // namespace kalemo::psd
