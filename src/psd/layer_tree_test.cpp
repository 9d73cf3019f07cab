#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "psd/composite.hpp"
#include "psd/layer_tree.hpp"
#include "psd/render.hpp"
#include "psd/test_dir.hpp"

namespace kalemo::psd {
namespace {

using namespace testing;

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
    doc.layers = {record(0, "a"),
                  record(3),
                  record(0, "b", 128),
                  record(1, "G", 128),
                  record(3),
                  record(0, "hidden inside"),
                  record(3),
                  record(0, "inner"),
                  record(1, "visible in hidden"),
                  record(1, "H", 255, true),
                  record(0, "c"),
                  record(0, "empty"),
                  record(0, "hidden", 255, true)};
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

// Which groups get a picture of their own: any with a mode or below full opacity, and a
// pass-through group below full opacity (on the backdrop); none for a pass-through group at full
// opacity, nor for a normal group at full opacity whose members all blend normally, however
// deep they are nested.
TEST(LayerTree, DrawPlanGivesAPictureOnlyToGroupsThatNeedOne) {
    struct Group {
        const char* mode;
        std::uint8_t opacity;
    };
    struct Case {
        const char* what;
        std::vector<Group> nest;  // outermost first, around one layer
        const char* leaf_mode;
        std::vector<Group> pictures;  // the groups drawn as pictures, outermost first; on backdrop as "pass"
    };
    const Case cases[] = {
        {"six normal groups at full opacity", std::vector<Group>(6, {"norm", 255}), "norm", {}},
        // Only the innermost group must keep the multiply from the backdrop; the others draw its picture normally.
        {"a multiply layer inside them", std::vector<Group>(6, {"norm", 255}), "mul ", {{"norm", 255}}},
        {"a pass-through group at full opacity between them",
         {{"norm", 255}, {"pass", 255}, {"norm", 255}},
         "norm",
         {}},
        {"a multiply layer under a pass-through group", {{"norm", 255}, {"pass", 255}}, "mul ", {{"norm", 255}}},
        {"six normal groups at half opacity", std::vector<Group>(6, {"norm", 128}), "norm",
         std::vector<Group>(6, {"norm", 128})},
        {"a pass-through group at half opacity", {{"norm", 255}, {"pass", 128}}, "norm", {{"pass", 128}}},
        {"a screen group around a normal group", {{"scrn", 255}, {"norm", 255}}, "norm", {{"scrn", 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PsdDoc doc;
        for (std::size_t i = 0; i < c.nest.size(); ++i) doc.layers.push_back(record(3));
        doc.layers.push_back(record(0, "leaf"));
        std::memcpy(doc.layers.back().blend_key.data(), c.leaf_mode, 4);
        for (auto it = c.nest.rbegin(); it != c.nest.rend(); ++it) {
            doc.layers.push_back(record(1, "g", it->opacity));
            std::memcpy(doc.layers.back().blend_key.data(), it->mode, 4);
        }
        const DrawPlan plan = draw_plan(doc);
        ASSERT_EQ(plan.entries.size(), 1u);
        ASSERT_EQ(plan.groups.size(), c.pictures.size());
        float all = 1.0f;
        for (const Group& g : c.nest) all *= g.opacity / 255.0f;
        for (std::size_t i = 0; i < c.pictures.size(); ++i) {
            const BlendGroup& g = plan.groups[i];
            EXPECT_EQ(g.first, 0u);
            EXPECT_EQ(g.last, 1u);
            EXPECT_EQ(g.on_backdrop, std::string_view(c.pictures[i].mode) == "pass");
            EXPECT_NEAR(g.opacity, c.pictures[i].opacity / 255.0f, 1e-5);
        }
        // Every group drawn without a picture is at full opacity: the layer keeps its own.
        EXPECT_NEAR(plan.entries[0].draw_opacity, 1.0f, 1e-5);
        EXPECT_NEAR(plan.entries[0].opacity, all, 1e-5);
    }
}

std::array<std::uint8_t, 4> over(std::array<std::uint8_t, 4> dst, std::array<std::uint8_t, 4> src, float opacity,
                                 std::uint8_t blend) {
    RgbaImage canvas{1, 1, {dst.begin(), dst.end()}};
    LayerPixels layer{{src.begin(), src.end()}, 0, 0, 1, 1};
    composite_layer(canvas, layer, opacity, blend);
    return {canvas.rgba[0], canvas.rgba[1], canvas.rgba[2], canvas.rgba[3]};
}

TEST(LayerTree, BlendKeysAndTheNamesTheCanvasUses) {
    struct Case {
        const char* key;
        std::string_view name;
    } cases[] = {
        {"norm", ""},           {"mul ", "multiply"},   {"scrn", "screen"},     {"colr", "color"},
        {"over", "overlay"},    {"dark", "darken"},     {"lite", "lighten"},    {"div ", "color-dodge"},
        {"idiv", "color-burn"}, {"hLit", "hard-light"}, {"sLit", "soft-light"}, {"diff", "difference"},
        {"smud", "exclusion"},  {"diss", ""},           {"lbrn", ""},           {"pass", ""},
    };
    std::set<std::uint8_t> codes;
    for (const Case& c : cases) {
        const std::uint8_t code = blend_code({c.key[0], c.key[1], c.key[2], c.key[3]});
        EXPECT_EQ(blend_name(code), c.name) << c.key;
        if (!c.name.empty()) {
            EXPECT_TRUE(codes.insert(code).second) << c.key << " shares its code";
        }
    }
}

// The W3C Compositing and Blending formulas in double precision, written
// from the standard rather than from the code under test.
double reference_blend(std::string_view mode, double cb, double cs) {
    auto multiply = [](double b, double s) { return b * s; };
    auto screen = [](double b, double s) { return b + s - b * s; };
    auto hard_light = [&](double b, double s) { return s <= 0.5 ? multiply(b, 2 * s) : screen(b, 2 * s - 1); };
    if (mode == "multiply") return multiply(cb, cs);
    if (mode == "screen") return screen(cb, cs);
    if (mode == "overlay") return hard_light(cs, cb);
    if (mode == "darken") return std::min(cb, cs);
    if (mode == "lighten") return std::max(cb, cs);
    if (mode == "color-dodge") return cb == 0 ? 0 : cs == 1 ? 1 : std::min(1.0, cb / (1 - cs));
    if (mode == "color-burn") return cb == 1 ? 1 : cs == 0 ? 0 : 1 - std::min(1.0, (1 - cb) / cs);
    if (mode == "hard-light") return hard_light(cb, cs);
    if (mode == "soft-light") {
        if (cs <= 0.5) return cb - (1 - 2 * cs) * cb * (1 - cb);
        const double d = cb <= 0.25 ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
        return cb + (2 * cs - 1) * (d - cb);
    }
    if (mode == "difference") return std::abs(cb - cs);
    if (mode == "exclusion") return cb + cs - 2 * cb * cs;
    return cs;  // normal
}

// Source-over with the blend mixed in by the backdrop's alpha, straight colours in and out.
std::array<std::uint8_t, 4> reference_over(std::string_view mode, std::array<std::uint8_t, 4> dst,
                                           std::array<std::uint8_t, 4> src, double opacity) {
    const double as = src[3] / 255.0 * opacity, ab = dst[3] / 255.0;
    const double ao = as + ab * (1 - as);
    std::array<std::uint8_t, 4> out{};
    for (int k = 0; k < 3; ++k) {
        const double cs = src[k] / 255.0, cb = dst[k] / 255.0;
        const double mixed = (1 - ab) * cs + ab * reference_blend(mode, cb, cs);
        const double co = (as * mixed + (1 - as) * ab * cb) / ao;
        out[k] = std::uint8_t(std::lround(std::clamp(co, 0.0, 1.0) * 255));
    }
    out[3] = std::uint8_t(std::lround(ao * 255));
    return out;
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
        // Over a backdrop of alpha 0.6 the blended colour is mixed with the
        // layer's own by that alpha, so a formula that ignores it is caught.
        {{250, 50, 100, 153}, {200, 100, 50, 153}, 1.0f, 1, {213, 51, 51, 214}},
        {{250, 50, 100, 153}, {200, 100, 50, 153}, 1.0f, 2, {237, 99, 99, 214}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(over(c.dst, c.src, c.opacity, c.blend), c.expected)
            << int(c.blend) << " over (" << int(c.dst[0]) << "," << int(c.dst[1]) << "," << int(c.dst[2]) << ")";
}

// Every separable mode against the standard's formulas, over opaque, partly
// transparent and nearly clear backdrops, with channel values on both sides
// of each formula's branches (0, below and above a quarter and a half, 1).
TEST(Composite, SeparableModesFollowTheStandardFormulas) {
    using P = std::array<std::uint8_t, 4>;
    const char* modes[][2] = {{"norm", "normal"},      {"mul ", "multiply"},   {"scrn", "screen"},
                              {"over", "overlay"},     {"dark", "darken"},     {"lite", "lighten"},
                              {"div ", "color-dodge"}, {"idiv", "color-burn"}, {"hLit", "hard-light"},
                              {"sLit", "soft-light"},  {"diff", "difference"}, {"smud", "exclusion"}};
    const P backdrops[] = {{30, 128, 230, 255}, {0, 255, 64, 153}, {250, 50, 100, 40}, {90, 200, 10, 255}};
    const P sources[] = {{200, 60, 128, 255}, {255, 0, 140, 128}, {20, 220, 100, 200}};
    for (const auto& [key, mode] : modes) {
        const std::uint8_t code = blend_code({key[0], key[1], key[2], key[3]});
        for (const P& dst : backdrops)
            for (const P& src : sources)
                for (float opacity : {1.0f, 0.7f}) {
                    const P got = over(dst, src, opacity, code), want = reference_over(mode, dst, src, opacity);
                    for (int k = 0; k < 4; ++k)
                        EXPECT_NEAR(got[k], want[k], 1)
                            << mode << " channel " << k << " of (" << int(src[0]) << "," << int(src[1]) << ","
                            << int(src[2]) << "," << int(src[3]) << ") over (" << int(dst[0]) << "," << int(dst[1])
                            << "," << int(dst[2]) << "," << int(dst[3]) << ") at " << opacity;
                }
    }
}

// Groups as the editors draw them: a pass-through group's members blend with
// what lies below it; any other group is drawn on its own and then blended
// as one picture with its mode and opacity. A mode in the group's section
// divider block is the group's, whatever its record says (GIMP writes "norm"
// there for every group).
TEST(Composite, GroupsWithAModeAreDrawnOnTheirOwn) {
    using P = std::array<int, 4>;
    const Rgba backdrop{200, 100, 50, 255}, ink{100, 150, 200, 255};
    auto multiply_ink = [&] {
        auto l = solid_layer(0, 0, 1, 4, ink);
        l.blend = "mul ";
        return l;
    };
    struct Case {
        const char* what;
        const char* group_mode;
        std::uint8_t group_opacity;
        std::vector<TestLayer> members;  // bottom first, on a 4 × 1 document
        int x;                           // the pixel looked at
        P expected;
        const char* section_mode = nullptr;  // the divider block's own mode, when it has one
    } cases[] = {
        {"multiply layer in a pass-through group multiplies the backdrop",
         "pass",
         255,
         {[&] {
             auto l = solid_layer(0, 0, 1, 4, ink);
             l.blend = "mul ";
             return l;
         }()},
         1,
         {78, 59, 39, 255}},
        {"multiply layer in a normal group only sees the group",
         "norm",
         255,
         {[&] {
             auto l = solid_layer(0, 0, 1, 4, ink);
             l.blend = "mul ";
             return l;
         }()},
         1,
         {100, 150, 200, 255}},
        {"a multiply group multiplies its picture with the backdrop",
         "mul ",
         255,
         {solid_layer(0, 0, 1, 4, ink)},
         1,
         {78, 59, 39, 255}},
        {"overlapping members of a half-opaque group do not show through each other",
         "norm",
         128,
         {solid_layer(0, 0, 1, 3, {255, 0, 0, 255}), solid_layer(0, 2, 1, 4, {0, 0, 255, 255})},
         2,
         {100, 50, 153, 255}},
        {"the same group passing through applies its opacity once, to what its members make",
         "pass",
         128,
         {solid_layer(0, 0, 1, 3, {255, 0, 0, 255}), solid_layer(0, 2, 1, 4, {0, 0, 255, 255})},
         2,
         {100, 50, 153, 255}},
        {"a half-opaque screen group", "scrn", 128, {solid_layer(0, 0, 1, 4, ink)}, 3, {211, 146, 131, 255}},
        {"passing through by its section block alone, as GIMP writes it",
         "norm",
         255,
         {multiply_ink()},
         1,
         {78, 59, 39, 255},
         "pass"},
        {"the section block's mode over the record's", "pass", 255, {multiply_ink()}, 1, {100, 150, 200, 255}, "norm"},
        {"a multiply group by its section block",
         "norm",
         255,
         {solid_layer(0, 0, 1, 4, ink)},
         1,
         {78, 59, 39, 255},
         "mul "},
        {"GIMP's pass-through group at half opacity hides the lower member under the upper",
         "norm",
         128,
         {solid_layer(0, 0, 1, 3, {255, 0, 0, 255}), solid_layer(0, 2, 1, 4, {0, 0, 255, 255})},
         2,
         {100, 50, 153, 255},
         "pass"},
    };
    for (const Case& c : cases) {
        TestDoc test;
        test.width = 4, test.height = 1;
        test.layers.push_back(solid_layer(0, 0, 1, 4, backdrop));
        test.layers.push_back(divider());
        for (const TestLayer& m : c.members) test.layers.push_back(m);
        TestLayer group = group_record("G", 1, c.group_opacity);
        group.blend = c.group_mode;
        if (c.section_mode) group.blocks = {section_block(1, c.section_mode)};
        test.layers.push_back(group);
        auto p = parsed(test);
        auto image = render_psd(p->doc, 480);
        ASSERT_TRUE(image) << c.what;
        const std::uint8_t* px = image->rgba.data() + c.x * 4;
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(px[k], c.expected[k], 1) << c.what << ", channel " << k;
    }
}

// Nests of groups around a red member (x 0 to 2) under a blue one (x 2 and 3) on an orange
// backdrop, read as GIMP reads them: a pass-through group's opacity applies once to what its
// members make over the backdrop; groups nested six deep are drawn as groups, each on its own
// where it needs to be.
TEST(Composite, PassThroughOpacityAndDeepNestsAsGimpReadsThem) {
    using P = std::array<int, 4>;
    struct Group {
        const char* mode;
        std::uint8_t opacity;
    };
    struct Case {
        const char* what;
        std::vector<Group> nest;  // outermost first
        P red_only, overlap;      // at x 0 and x 2
    } cases[] = {
        {"a pass-through group at 60 %", {{"pass", 153}}, {233, 40, 20, 255}, {80, 40, 173, 255}},
        {"a normal group at half opacity inside five at full opacity",
         {{"norm", 255}, {"norm", 255}, {"norm", 255}, {"norm", 255}, {"norm", 255}, {"norm", 128}},
         {228, 50, 25, 255},
         {100, 50, 153, 255}},
        {"six normal groups at 90 % inside each other",
         std::vector<Group>(6, {"norm", 230}),
         {230, 46, 23, 255},
         {92, 46, 160, 255}},
        {"a pass-through group at 60 % inside a screen group and four normal ones",
         {{"scrn", 255}, {"norm", 255}, {"norm", 200}, {"norm", 255}, {"norm", 255}, {"pass", 153}},
         {226, 100, 50, 255},
         {200, 100, 146, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDoc test;
        test.width = 4, test.height = 1;
        test.layers.push_back(solid_layer(0, 0, 1, 4, {200, 100, 50, 255}));
        for (std::size_t i = 0; i < c.nest.size(); ++i) test.layers.push_back(divider());
        test.layers.push_back(solid_layer(0, 0, 1, 3, {255, 0, 0, 255}));
        test.layers.push_back(solid_layer(0, 2, 1, 4, {0, 0, 255, 255}));
        for (auto it = c.nest.rbegin(); it != c.nest.rend(); ++it) {
            TestLayer group = group_record("G", 1, it->opacity);
            group.blocks = {section_block(1, it->mode)};
            test.layers.push_back(group);
        }
        auto p = parsed(test);
        auto image = render_psd(p->doc, 480);
        ASSERT_TRUE(image);
        for (const auto& [x, expected] : {std::pair{0, c.red_only}, std::pair{2, c.overlap}}) {
            const std::uint8_t* px = image->rgba.data() + x * 4;
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(px[k], expected[k], 1) << "x " << x << ", channel " << k;
        }
    }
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
