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
    std::size_t layer_index = 0;     // the layer, or the group's own record
    std::vector<LayerNode> children;  // groups only, bottom-most first
};

struct FlatLayer {
    std::vector<std::string> groups;  // enclosing group names, outermost first
    std::size_t layer_index = 0;
    float opacity = 1.0f;
    std::uint8_t blend = 0;  // 0 normal, 1 multiply, 2 screen, 3 colour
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

std::uint8_t blend_code(const std::array<char, 4>& blend_key);
// "multiply", "screen", "color", or empty for normal.
std::string_view blend_name(std::uint8_t code);

}  // namespace kalemo::psd
