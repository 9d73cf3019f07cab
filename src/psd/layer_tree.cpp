#include "psd/layer_tree.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kalemo::psd {

namespace {

struct BlendMode {
    char key[5];
    BlendCode code;
    std::string_view name;
};

constexpr BlendMode blend_modes[] = {
    {"mul ", BLEND_MULTIPLY, "multiply"},
    {"scrn", BLEND_SCREEN, "screen"},
    {"colr", BLEND_COLOR, "color"},
    {"over", BLEND_OVERLAY, "overlay"},
    {"dark", BLEND_DARKEN, "darken"},
    {"lite", BLEND_LIGHTEN, "lighten"},
    {"div ", BLEND_COLOR_DODGE, "color-dodge"},
    {"idiv", BLEND_COLOR_BURN, "color-burn"},
    {"hLit", BLEND_HARD_LIGHT, "hard-light"},
    {"sLit", BLEND_SOFT_LIGHT, "soft-light"},
    {"diff", BLEND_DIFFERENCE, "difference"},
    {"smud", BLEND_EXCLUSION, "exclusion"},
};

// A group's mode is the one its section divider block gives, else its record's.
const std::array<char, 4>& group_blend_key(const PsdLayer& group) {
    return group.section_blend_key ? *group.section_blend_key : group.blend_key;
}

bool passes_through(const PsdLayer& group) { return std::memcmp(group_blend_key(group).data(), "pass", 4) == 0; }

// Colour is drawn as normal.
bool draws_as_normal(std::uint8_t code) { return code == BLEND_NORMAL || code == BLEND_COLOR; }

}  // namespace

std::uint8_t blend_code(const std::array<char, 4>& key) {
    for (const BlendMode& m : blend_modes)
        if (std::memcmp(key.data(), m.key, 4) == 0) return m.code;
    return BLEND_NORMAL;
}

std::string_view blend_name(std::uint8_t code) {
    for (const BlendMode& m : blend_modes)
        if (m.code == code) return m.name;
    return {};
}

std::vector<LayerNode> build_layer_tree(const std::vector<PsdLayer>& layers) {
    std::vector<std::vector<LayerNode>> stack(1);
    // Dividers beyond the depth limit: their members and group record are
    // read as if the group were not there.
    std::size_t flattened = 0;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const std::uint32_t type = layers[i].section_type;
        if (type == 3) {
            if (stack.size() > MAX_GROUP_DEPTH)
                ++flattened;
            else
                stack.emplace_back();
        } else if (type == 1 || type == 2) {
            if (flattened > 0) {
                --flattened;
            } else if (stack.size() > 1) {
                LayerNode group{LayerNode::Kind::group, i, std::move(stack.back())};
                stack.pop_back();
                stack.back().push_back(std::move(group));
            } else {
                stack.back().push_back({LayerNode::Kind::group, i, {}});
            }
        } else {
            stack.back().push_back({LayerNode::Kind::layer, i, {}});
        }
    }
    while (stack.size() > 1) {
        std::vector<LayerNode> open = std::move(stack.back());
        stack.pop_back();
        for (LayerNode& node : open) stack.back().push_back(std::move(node));
    }
    return std::move(stack.front());
}

namespace {

// How a group is drawn.
enum class GroupDrawing {
    members,      // its members straight onto what lies below (opacity passed on to them)
    picture,      // a picture of its own, blended down with its mode
    on_backdrop,  // a picture that starts as the backdrop (pass-through below full opacity)
};

// Whether drawing the node's members one by one onto a backdrop gives what drawing them into a
// picture of their own, then that picture normally, gives: source-over is associative, so it
// holds when every visible member is drawn normally, either a layer or a group whose own
// result is drawn normally.
bool blends_normally(const PsdDoc& doc, const LayerNode& group);

bool member_blends_normally(const PsdDoc& doc, const LayerNode& node) {
    const PsdLayer& record = doc.layers[node.layer_index];
    if (record.hidden) return true;
    if (node.kind == LayerNode::Kind::layer) return draws_as_normal(blend_code(record.blend_key));
    // Normally drawn members mixed with the backdrop at the group's opacity make what one picture
    // of them drawn at that opacity makes, so any opacity will do.
    if (passes_through(record)) return blends_normally(doc, node);
    return draws_as_normal(blend_code(group_blend_key(record)));
}

bool blends_normally(const PsdDoc& doc, const LayerNode& group) {
    // Bounded by the tree's depth limit; each level walks only its own members.
    return std::ranges::all_of(group.children, [&](const LayerNode& m) { return member_blends_normally(doc, m); });
}

GroupDrawing group_drawing(const PsdDoc& doc, const LayerNode& node) {
    const PsdLayer& record = doc.layers[node.layer_index];
    if (passes_through(record)) return record.opacity == 255 ? GroupDrawing::members : GroupDrawing::on_backdrop;
    // A normal group at full opacity without a mask of its own draws what its members would:
    // it needs no picture when they blend normally.
    const bool as_members = draws_as_normal(blend_code(group_blend_key(record))) && record.opacity == 255 &&
                            !record.mask && blends_normally(doc, node);
    return as_members ? GroupDrawing::members : GroupDrawing::picture;
}

void flatten(const PsdDoc& doc, const std::vector<LayerNode>& nodes, std::vector<std::string> path,
             float parent_opacity, std::vector<FlatLayer>& out, std::vector<BlendGroup>* groups) {
    constexpr std::size_t none = std::size_t(-1);
    struct Frame {
        const std::vector<LayerNode>* nodes;
        std::size_t next;
        float opacity;       // every enclosing group's
        float draw_opacity;  // the enclosing groups' up to the innermost one drawn as a picture
        std::size_t group;   // the BlendGroup this level fills, or none
        bool named;          // this frame added a name to `path`
    };
    std::vector<Frame> frames{{&nodes, 0, parent_opacity, parent_opacity, none, false}};
    while (!frames.empty()) {
        Frame& frame = frames.back();
        if (frame.next >= frame.nodes->size()) {
            if (frame.named) path.pop_back();
            if (frame.group != none) (*groups)[frame.group].last = out.size();
            frames.pop_back();
            continue;
        }
        const LayerNode& node = (*frame.nodes)[frame.next++];
        const PsdLayer& record = doc.layers[node.layer_index];
        if (record.hidden) continue;
        if (node.kind == LayerNode::Kind::group) {
            path.push_back(record.name);
            const float opacity = float(record.opacity) * frame.opacity / 255.0f;
            Frame inner{&node.children, 0, opacity, float(record.opacity) * frame.draw_opacity / 255.0f, none, true};
            if (groups) {
                const GroupDrawing drawing = group_drawing(doc, node);
                if (drawing != GroupDrawing::members) {
                    groups->push_back({out.size(), out.size(), inner.draw_opacity,
                                       drawing == GroupDrawing::on_backdrop ? std::uint8_t(BLEND_NORMAL)
                                                                            : blend_code(group_blend_key(record)),
                                       drawing == GroupDrawing::on_backdrop});
                    inner.draw_opacity = 1.0f;
                    inner.group = groups->size() - 1;
                }
            }
            frames.push_back(inner);  // `frame` is invalid from here
            continue;
        }
        if (std::int64_t(record.bottom) - record.top <= 0 || std::int64_t(record.right) - record.left <= 0) continue;
        auto effective = [&](float enclosing) {
            float a = float(record.opacity) * enclosing;
            a = a / 255.0f;
            float f = float(record.fill_opacity) * a;
            return f / 255.0f;
        };
        out.push_back({path, node.layer_index, effective(frame.opacity), blend_code(record.blend_key),
                       effective(frame.draw_opacity)});
    }
    if (groups) std::erase_if(*groups, [](const BlendGroup& g) { return g.first == g.last; });
}

}  // namespace

void flatten_layers(const PsdDoc& doc, const std::vector<LayerNode>& nodes, std::vector<std::string> path,
                    float parent_opacity, std::vector<FlatLayer>& out) {
    flatten(doc, nodes, std::move(path), parent_opacity, out, nullptr);
}

std::vector<FlatLayer> draw_list(const PsdDoc& doc) {
    std::vector<FlatLayer> out;
    flatten_layers(doc, build_layer_tree(doc.layers), {}, 1.0f, out);
    return out;
}

DrawPlan draw_plan(const PsdDoc& doc) { return draw_plan(doc, build_layer_tree(doc.layers)); }

DrawPlan draw_plan(const PsdDoc& doc, const std::vector<LayerNode>& tree) {
    DrawPlan plan;
    flatten(doc, tree, {}, 1.0f, plan.entries, &plan.groups);
    return plan;
}

}  // namespace kalemo::psd
