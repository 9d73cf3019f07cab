#include <gtest/gtest.h>

#include "psd/composite.hpp"
#include "psd/layer_tree.hpp"

namespace kalemo::psd {
namespace {

PsdLayer record(std::uint32_t section, const char* name = "", std::uint8_t opacity = 255, bool hidden = false) {
    PsdLayer l;
    l.section_type = section;
    l.name = name;
    l.opacity = opacity;
    l.hidden = hidden;
    l.bottom = l.right = 1;
    return l;
}

// The tree as text: layer indices, groups as index{children}.
std::string shape(const std::vector<LayerNode>& nodes) {
    std::string out;
    for (const LayerNode& n : nodes) {
        if (!out.empty()) out += ",";
        out += std::to_string(n.layer_index);
        if (n.kind == LayerNode::Kind::group) out += "{" + shape(n.children) + "}";
    }
    return out;
}

TEST(LayerTree, BuildsGroupsFromDividersAndRepairsBadNesting) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> sections;
        const char* tree;
    } cases[] = {
        {"A, divider, B, G, C", {0, 3, 0, 1, 0}, "0,3{2},4"},
        {"nested", {3, 3, 0, 1, 0, 2}, "5{3{2},4}"},
        {"divider without group", {3, 0, 0}, "1,2"},
        {"group without divider", {0, 2}, "0,1{}"},
        {"unknown type is a layer", {7}, "0"},
    };
    for (const Case& c : cases) {
        std::vector<PsdLayer> layers;
        for (std::uint32_t s : c.sections) layers.push_back(record(s));
        EXPECT_EQ(shape(build_layer_tree(layers)), c.tree) << c.what;
    }
}

TEST(LayerTree, DeepNestingNeitherOverflowsNorRecurses) {
    // 16000 nested groups around one layer, hidden at the outermost level and visible.
    for (bool hidden : {false, true}) {
        PsdDoc doc;
        const int depth = 16000;
        for (int i = 0; i < depth; ++i) doc.layers.push_back(record(3));
        doc.layers.push_back(record(0, "leaf"));
        for (int i = 0; i < depth; ++i) doc.layers.push_back(record(1, "g", 255, hidden && i == depth - 1));
        const auto list = draw_list(doc);
        if (hidden) {
            // The outer levels are kept and the innermost taken apart, so the hidden outermost group still hides.
            EXPECT_TRUE(list.empty());
        } else {
            ASSERT_EQ(list.size(), 1u);
            EXPECT_EQ(list[0].groups.size(), MAX_GROUP_DEPTH);
        }
    }
    // Within the limit a hidden outer group hides everything.
    PsdDoc doc;
    for (int i = 0; i < 200; ++i) doc.layers.push_back(record(3));
    doc.layers.push_back(record(0, "leaf"));
    for (int i = 0; i < 200; ++i) doc.layers.push_back(record(1, "g", 255, i == 199));
    EXPECT_TRUE(draw_list(doc).empty());
}

TEST(LayerTree, DrawListVisibilityOpacityAndBlend) {
    PsdDoc doc;
    doc.layers = {record(0, "a"), record(3), record(0, "b", 128), record(1, "G", 128), record(3),
                  record(0, "hidden inside"), record(3), record(0, "inner"), record(1, "visible in hidden"),
                  record(1, "H", 255, true), record(0, "c"), record(0, "empty"), record(0, "hidden", 255, true)};
    doc.layers[0].fill_opacity = 128;
    doc.layers[0].blend_key = {'m', 'u', 'l', ' '};
    doc.layers[2].blend_key = {'s', 'c', 'r', 'n'};
    doc.layers[10].blend_key = {'c', 'o', 'l', 'r'};
    doc.layers[11].right = 0;  // right edge left of the left edge
    const auto list = draw_list(doc);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].layer_index, 0u);
    EXPECT_NEAR(list[0].opacity, 0.50196f, 1e-5);
    EXPECT_EQ(list[0].blend, 1);
    EXPECT_EQ(list[1].layer_index, 2u);
    EXPECT_EQ(list[1].groups, std::vector<std::string>{"G"});
    EXPECT_NEAR(list[1].opacity, 0.25196f, 1e-5);
    EXPECT_EQ(list[1].blend, 2);
    EXPECT_EQ(list[2].layer_index, 10u);
    EXPECT_FLOAT_EQ(list[2].opacity, 1.0f);
    EXPECT_EQ(list[2].blend, 3);
    EXPECT_TRUE(list[2].groups.empty());
}

std::array<std::uint8_t, 4> over(std::array<std::uint8_t, 4> dst, std::array<std::uint8_t, 4> src, float opacity,
                                 std::uint8_t blend) {
    RgbaImage canvas{1, 1, {dst.begin(), dst.end()}};
    LayerPixels layer{{src.begin(), src.end()}, 0, 0, 1, 1};
    composite_layer(canvas, layer, opacity, blend);
    return {canvas.rgba[0], canvas.rgba[1], canvas.rgba[2], canvas.rgba[3]};
}

TEST(Composite, BlendArithmetic) {
    using P = std::array<std::uint8_t, 4>;
    struct Case {
        P dst, src;
        float opacity;
        std::uint8_t blend;
        P expected;
    } cases[] = {
        {{0, 0, 0, 0}, {255, 0, 0, 255}, 1.0f, 0, {255, 0, 0, 255}},
        {{0, 0, 0, 0}, {255, 0, 0, 255}, 0.5f, 0, {255, 0, 0, 128}},
        {{0, 0, 0, 255}, {255, 255, 255, 255}, 0.5f, 0, {128, 128, 128, 255}},
        {{255, 255, 255, 255}, {128, 128, 128, 255}, 1.0f, 1, {128, 128, 128, 255}},
        {{128, 128, 128, 255}, {128, 128, 128, 255}, 1.0f, 2, {192, 192, 192, 255}},
        {{0, 0, 0, 0}, {200, 100, 50, 255}, 1.0f, 1, {200, 100, 50, 255}},
        {{0, 0, 255, 255}, {200, 100, 50, 128}, 1.0f, 0, {100, 50, 152, 255}},
        {{0, 0, 255, 255}, {200, 100, 50, 128}, 1.0f, 3, {100, 50, 152, 255}},
        {{1, 2, 3, 4}, {200, 100, 50, 0}, 1.0f, 0, {1, 2, 3, 4}},
        {{1, 2, 3, 4}, {200, 100, 50, 255}, 0.0f, 0, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) EXPECT_EQ(over(c.dst, c.src, c.opacity, c.blend), c.expected);
}

TEST(Composite, LayerPixelsOffTheCanvasAreIgnored) {
    RgbaImage canvas = RgbaImage::transparent(2, 2);
    LayerPixels layer{std::vector<std::uint8_t>(3 * 3 * 4, 255), -1, -1, 3, 3};
    composite_layer(canvas, layer, 1.0f, 0);
    EXPECT_EQ(canvas.rgba, std::vector<std::uint8_t>(16, 255));
    LayerPixels far{std::vector<std::uint8_t>(4, 255), 5, 5, 1, 1};
    composite_layer(canvas, far, 1.0f, 0);
    EXPECT_EQ(canvas.rgba, std::vector<std::uint8_t>(16, 255));
}

TEST(Composite, CropToAlpha) {
    LayerPixels image{std::vector<std::uint8_t>(10 * 10 * 4, 0), 5, 7, 10, 10};
    for (int c = 0; c < 10; ++c) image.rgba[(4 * 10 + c) * 4 + 3] = 8;
    for (int c = 3; c <= 5; ++c) image.rgba[(2 * 10 + c) * 4 + 3] = 9;
    auto cropped = crop_to_alpha(image);
    ASSERT_TRUE(cropped);
    EXPECT_EQ(cropped->x, 8);
    EXPECT_EQ(cropped->y, 9);
    EXPECT_EQ(cropped->w, 3u);
    EXPECT_EQ(cropped->h, 1u);
    for (auto& b : image.rgba) b = std::min<std::uint8_t>(b, 8);
    EXPECT_FALSE(crop_to_alpha(image));
}

}  // namespace
}  // namespace kalemo::psd
