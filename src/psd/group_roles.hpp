#pragma once
// The roles a designer gives layers by naming groups: photo frames, texts,
// decorations and the plain artwork around them.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "psd/layer_tree.hpp"
#include "psd/reader.hpp"

namespace kalemo::psd {

enum class Role : std::uint8_t { plain = 0, photo = 1, text = 2, element = 3, none = 255 };

struct RoleItem {
    std::vector<std::uint64_t> members;  // draw positions, ascending
    std::uint64_t key = 0;               // the lowest member
    Role role = Role::plain;

    bool operator==(const RoleItem&) const = default;
};

// A layer's draw position by its index in `PsdDoc::layers`; none for layers
// that are not in the draw list.
using DrawPositions = std::vector<std::optional<std::uint64_t>>;
DrawPositions draw_positions(const std::vector<FlatLayer>& entries, std::size_t layer_count);

// Appends the items of `nodes` and everything below them, walked under `role`
// (Role::none at the top), depth-first and bottom-most first at each level.
// Walks with its own stack.
void classify_groups(const PsdDoc& doc, const std::vector<LayerNode>& nodes, const DrawPositions& position_of,
                     Role role, std::vector<RoleItem>& out);

// The draw positions of the layers in the subtree of `node`, depth-first.
void collect_leaf_values(const LayerNode& node, const DrawPositions& position_of, std::vector<std::uint64_t>& out);

// The role a group of this name gives its children, or none when the name is
// not one of the role words.
Role group_name_role(std::string_view name);

// Whether the two texts are at most one inserted, removed or replaced
// character apart (Unicode characters, not bytes).
bool within_one_edit(std::string_view a, std::string_view b);

}  // namespace kalemo::psd
