/*
 * Turns the layer tree of a document into role items, each a set of draw positions with a role
 * taken from group names and layer properties. Callers first build the position table with
 * draw_positions, since classify_groups and collect_leaf_values look up layers through it and skip
 * those without a position. classify_groups walks the tree with its own stack, asks
 * group_name_role about groups outside photo and element levels, and gathers a whole subtree into
 * one item where a frame or decoration is found.
 */
#include "psd/group_roles.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "lib/file_types.hpp"
#include "lib/names.hpp"
#include "lib/unicode.hpp"

namespace kalemo::psd {

namespace {

// A sequence that does not decode becomes U+FFFD, so it still counts as a character when lengths
// are compared. The loop relies on next_utf8_char advancing `at` even then.
std::u32string characters(std::string_view text) {
    std::u32string out;
    for (std::size_t at = 0; at < text.size();) out.push_back(next_utf8_char(text, at).value_or(U'\uFFFD'));
    return out;
}

// The Unicode White_Space characters.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Full lower-case mapping, so "ẢNH" becomes "ảnh" and not only ASCII changes.
std::string lower_case(std::string_view name) {
    // g_utf8_strdown needs valid UTF-8, so other names get ASCII lowering only.
    if (!is_valid_utf8(name)) return ascii_lower(name);
    gchar* lowered = g_utf8_strdown(name.data(), static_cast<gssize>(name.size()));
    std::string out(lowered);
    g_free(lowered);
    return out;
}

// Both passes go forward because UTF-8 is decoded from the front. For " img " begin becomes 1 and
// end 4, leaving "img"; a name of white space alone gives an empty string.
std::string trimmed(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    for (std::size_t at = 0; at < text.size();) {
        const auto c = next_utf8_char(text, at);
        if (!c || !is_white_space(*c)) break;
        begin = at;
    }
    // From the end: the last character that is not white space ends the name.
    for (std::size_t at = begin; at < text.size();) {
        const auto c = next_utf8_char(text, at);
        if (!c || !is_white_space(*c)) end = at;
    }
    return std::string(text.substr(begin, std::max(begin, end) - begin));
}

// Entries must be lower case and without a final "s", because group_name_role lowers the name and
// drops one "s" before the lookup. "iamge" and "igame" are two edits from "image", so the near
// match would not find them.
constexpr std::array<std::string_view, 8> photo_words{"img", "anh", "imge", "image", "iamge", "igame", "photo", "ảnh"};
constexpr std::array<std::string_view, 9> element_words{"deco",     "decor",    "element",   "sticker", "hoatiet",
                                                        "hoa tiet", "trangtri", "trang trí", "hoạ tiết"};
constexpr std::array<std::string_view, 5> text_words{"chu", "chữ", "text", "type", "typo"};

bool is_one_of(std::string_view word, std::span<const std::string_view> words) {
    return std::ranges::find(words, word) != words.end();
}

bool names_spot(const PsdLayer& record) { return lower_case(record.name).find("spot") != std::string::npos; }

void add_item(std::vector<std::uint64_t> members, Role role, std::vector<RoleItem>& out) {
    if (members.empty()) return;
    // The key is taken before `members` is moved from. An empty set has returned already, so the
    // minimum exists.
    const std::uint64_t key = *std::ranges::min_element(members);
    out.push_back({std::move(members), key, role});
}

std::vector<std::uint64_t> leaf_values(const LayerNode& node, const DrawPositions& position_of) {
    std::vector<std::uint64_t> values;
    collect_leaf_values(node, position_of, values);
    return values;
}

std::optional<std::uint64_t> position(const LayerNode& node, const DrawPositions& position_of) {
    return node.layer_index < position_of.size() ? position_of[node.layer_index] : std::nullopt;
}

}  // namespace

// A position is the index in `entries`; layers absent from that list keep nullopt.
DrawPositions draw_positions(const std::vector<FlatLayer>& entries, std::size_t layer_count) {
    DrawPositions positions(layer_count);
    for (std::size_t k = 0; k < entries.size(); ++k)
        if (entries[k].layer_index < layer_count) positions[entries[k].layer_index] = k;
    return positions;
}

Role group_name_role(std::string_view name) {
    const std::string normalised = trimmed(lower_case(name));
    std::string_view word = normalised;
    // Plurals match this way: "types" is looked up as "type". The near match below still uses the
    // full name.
    if (word.ends_with('s')) word.remove_suffix(1);
    const bool near_image = characters(normalised).size() >= 4 &&
                            (within_one_edit(normalised, "image") || within_one_edit(normalised, "images"));
    if (is_one_of(word, photo_words) || near_image) return Role::photo;
    if (is_one_of(word, element_words)) return Role::element;
    if (is_one_of(word, text_words)) return Role::text;
    return Role::none;
}

// Skips the common prefix, then compares the tails as a replacement, an extra character in `b` and
// an extra one in `a`. For "imag" and "image" the prefix is 4 and both tails are empty in the
// second case.
bool within_one_edit(std::string_view a_text, std::string_view b_text) {
    const std::u32string a = characters(a_text), b = characters(b_text);
    const std::size_t longer = std::max(a.size(), b.size()), shorter = std::min(a.size(), b.size());
    if (longer - shorter >= 2) return false;
    std::size_t i = 0;
    while (i < shorter && a[i] == b[i]) ++i;
    // For equal texts i + 1 is past the end, where substr would throw.
    auto from = [](const std::u32string& s, std::size_t k) {
        return k >= s.size() ? std::u32string_view() : std::u32string_view(s).substr(k);
    };
    return from(a, i + 1) == from(b, i + 1) || from(a, i) == from(b, i + 1) || from(a, i + 1) == from(b, i);
}

void collect_leaf_values(const LayerNode& node, const DrawPositions& position_of, std::vector<std::uint64_t>& out) {
    // Children are pushed last first so that they come off the stack in list order.
    std::vector<const LayerNode*> stack{&node};
    while (!stack.empty()) {
        const LayerNode* current = stack.back();
        stack.pop_back();
        if (current->kind == LayerNode::Kind::layer) {
            if (auto p = position(*current, position_of)) out.push_back(*p);
            continue;
        }
        for (auto it = current->children.rbegin(); it != current->children.rend(); ++it) stack.push_back(&*it);
    }
}

void classify_groups(const PsdDoc& doc, const std::vector<LayerNode>& nodes, const DrawPositions& position_of,
                     Role role, std::vector<RoleItem>& out) {
    struct Level {
        const std::vector<LayerNode>* nodes;
        std::size_t next;
        Role role;
    };
    std::vector<Level> levels{{&nodes, 0, role}};
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next >= level.nodes->size()) {
            levels.pop_back();
            continue;
        }
        // `next` advances before any push, so the walk resumes at the following sibling once a
        // child level is popped.
        const LayerNode& node = (*level.nodes)[level.next++];
        const Role current = level.role;
        // Each node's index, a group's included, must lie inside doc.layers; this lookup does not
        // check it.
        const PsdLayer& record = doc.layers[node.layer_index];
        const bool is_group = node.kind == LayerNode::Kind::group;
        // A frame named "spot" is a photo slot wherever it stands.
        if (names_spot(record)) {
            add_item(leaf_values(node, position_of), Role::photo, out);
            continue;
        }
        if (current == Role::photo) {
            // Texts and clipped artwork inside a photo group belong to no frame.
            if (!is_group && (record.text || record.clipped)) continue;
            // A subgroup becomes one frame with all its drawn layers, and its own name is not
            // consulted for a role.
            add_item(leaf_values(node, position_of), Role::photo, out);
            continue;
        }
        if (current == Role::element) {
            add_item(leaf_values(node, position_of), Role::element, out);
            continue;
        }
        if (is_group) {
            // A recognised name replaces the inherited role, while "misc" inside a text group
            // keeps text.
            const Role named = group_name_role(record.name);
            levels.push_back({&node.children, 0, named == Role::none ? current : named});  // `level` is invalid now
            continue;
        }
        auto p = position(node, position_of);
        if (!p) continue;
        // Only none and text reach this point. A pixel layer is thus an element in a text group
        // and plain elsewhere.
        const Role layer_role = record.text ? Role::text : current == Role::text ? Role::element : Role::plain;
        out.push_back({{*p}, *p, layer_role});
    }
}

}  // namespace kalemo::psd
