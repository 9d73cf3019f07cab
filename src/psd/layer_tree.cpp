#include "psd/layer_tree.hpp"

#include <cstring>

namespace kalemo::psd {

std::uint8_t blend_code(const std::array<char, 4>& key) {
    if (std::memcmp(key.data(), "mul ", 4) == 0) return 1;
    if (std::memcmp(key.data(), "scrn", 4) == 0) return 2;
    if (std::memcmp(key.data(), "colr", 4) == 0) return 3;
    return 0;
}

std::string_view blend_name(std::uint8_t code) {
    switch (code) {
        case 1: return "multiply";
        case 2: return "screen";
        case 3: return "color";
        default: return {};
    }
}

std::vector<LayerNode> build_layer_tree(const std::vector<PsdLayer>& layers) {
    std::vector<std::vector<LayerNode>> stack(1);
    // Dividers beyond the depth limit: their members and group record are
    // read as if the group were not there.
    std::size_t flattened = 0;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const std::uint32_t type = layers[i].section_type;
        if (type == 3) {
            if (stack.size() > MAX_GROUP_DEPTH) ++flattened;
            else stack.emplace_back();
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

void flatten_layers(const PsdDoc& doc, const std::vector<LayerNode>& nodes, std::vector<std::string> path,
                    float parent_opacity, std::vector<FlatLayer>& out) {
    struct Frame {
        const std::vector<LayerNode>* nodes;
        std::size_t next;
        float opacity;
        bool named;  // this frame added a name to `path`
    };
    std::vector<Frame> frames{{&nodes, 0, parent_opacity, false}};
    while (!frames.empty()) {
        Frame& frame = frames.back();
        if (frame.next >= frame.nodes->size()) {
            if (frame.named) path.pop_back();
            frames.pop_back();
            continue;
        }
        const LayerNode& node = (*frame.nodes)[frame.next++];
        const PsdLayer& record = doc.layers[node.layer_index];
        if (record.hidden) continue;
        if (node.kind == LayerNode::Kind::group) {
            path.push_back(record.name);
            const float opacity = float(record.opacity) * frame.opacity / 255.0f;
            frames.push_back({&node.children, 0, opacity, true});  // `frame` is invalid from here
            continue;
        }
        if (std::int64_t(record.bottom) - record.top <= 0 || std::int64_t(record.right) - record.left <= 0) continue;
        float a = float(record.opacity) * frame.opacity;
        a = a / 255.0f;
        float f = float(record.fill_opacity) * a;
        f = f / 255.0f;
        out.push_back({path, node.layer_index, f, blend_code(record.blend_key)});
    }
}

std::vector<FlatLayer> draw_list(const PsdDoc& doc) {
    std::vector<FlatLayer> out;
    flatten_layers(doc, build_layer_tree(doc.layers), {}, 1.0f, out);
    return out;
}

}  // namespace kalemo::psd
