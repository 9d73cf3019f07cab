#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "psd/group_roles.hpp"
#include "psd/layer_tree.hpp"

namespace kalemo::psd {
namespace {

// A document given as records, bottom-most first, built up with these calls.
struct Doc {
    PsdDoc doc;

    Doc& layer(const char* name, bool hidden = false) {
        PsdLayer l;
        l.name = name;
        l.hidden = hidden;
        l.bottom = l.right = 4;
        doc.layers.push_back(l);
        return *this;
    }
    Doc& text(const char* name) {
        layer(name);
        doc.layers.back().text = LayerText{.content = name};
        return *this;
    }
    Doc& clipped(const char* name) {
        layer(name);
        doc.layers.back().clipped = true;
        return *this;
    }
    Doc& begin() {  // the divider below a group's members
        PsdLayer l;
        l.section_type = 3;
        doc.layers.push_back(l);
        return *this;
    }
    Doc& end(const char* name, bool hidden = false) {  // the group's own record above them
        PsdLayer l;
        l.section_type = 1;
        l.name = name;
        l.hidden = hidden;
        doc.layers.push_back(l);
        return *this;
    }

    std::vector<RoleItem> items() const {
        const auto tree = build_layer_tree(doc.layers);
        std::vector<FlatLayer> entries;
        flatten_layers(doc, tree, {}, 1.0f, entries);
        std::vector<RoleItem> out;
        classify_groups(doc, tree, draw_positions(entries, doc.layers.size()), Role::none, out);
        return out;
    }
};

RoleItem item(Role role, std::vector<std::uint64_t> members) {
    const std::uint64_t key = members.front();
    return {std::move(members), key, role};
}

TEST(GroupRoles, PhotoGroupMembersAreSlotsAndASubgroupIsOneSlot) {
    EXPECT_EQ(Doc().begin().layer("a").layer("b").layer("c").end("Image").items(),
              (std::vector{item(Role::photo, {0}), item(Role::photo, {1}), item(Role::photo, {2})}));
    EXPECT_EQ(Doc().begin().begin().layer("a").layer("b").layer("c").end("frame").end("Image").items(),
              (std::vector{item(Role::photo, {0, 1, 2})}));
}

TEST(GroupRoles, GroupNamesChooseRolesInAnyCaseWithAndWithoutDiacritics) {
    struct Case {
        const char* name;
        Role role;
    } cases[] = {
        {"IMAGES", Role::photo},
        {"Ảnh", Role::photo},
        {"imgs", Role::photo},
        {"photos", Role::photo},
        {"imge", Role::photo},
        {"mage", Role::photo},
        {" ảnh ", Role::photo},
        {"\u3000ẢNH\u00a0", Role::photo},
        {"imagem", Role::photo},
        {"ảnh 1", Role::none},
        {"stage", Role::none},
        {"img", Role::photo},
        {"Decor", Role::element},
        {"stickers", Role::element},
        {"Hoạ tiết", Role::element},
        {"hoa tiet", Role::element},
        {"trangtri", Role::element},
        {"Trang trí", Role::element},
        {"họa tiết", Role::none},
        {"Text", Role::text},
        {"chữ", Role::text},
        {"Typo", Role::text},
        {"types", Role::text},
        {"Background", Role::none},
        {"", Role::none},
        {"s", Role::none},
    };
    for (const Case& c : cases) EXPECT_EQ(group_name_role(c.name), c.role) << c.name;
}

TEST(GroupRoles, SpotNamesArePhotoSlotsAnywhere) {
    // Inside a text group and inside an element group, a layer named with "spot" is a slot of its own.
    EXPECT_EQ(Doc().begin().text("t").layer("Spot 3").end("text").items(),
              (std::vector{item(Role::text, {0}), item(Role::photo, {1})}));
    EXPECT_EQ(Doc().begin().layer("a").layer("hotspot").end("element").items(),
              (std::vector{item(Role::element, {0}), item(Role::photo, {1})}));
    // A group named Spots is one slot holding all its visible layers.
    EXPECT_EQ(Doc().begin().layer("a").layer("hidden", true).layer("b").end("Spots").items(),
              (std::vector{item(Role::photo, {0, 1})}));
}

TEST(GroupRoles, TextsClippedAndHiddenLayersInAPhotoGroupMakeNoSlot) {
    EXPECT_EQ(Doc().begin().layer("frame").clipped("photo").text("caption").layer("off", true).end("image").items(),
              (std::vector{item(Role::photo, {0})}));
    EXPECT_TRUE(Doc().begin().layer("a", true).layer("b", true).end("image").items().empty());
}

TEST(GroupRoles, LayersOutsidePhotoAndElementGroupsTakeTheirRoleFromTheLevel) {
    // In a text group a pixel layer is an element; at the top, and in a group of no role, it is plain.
    EXPECT_EQ(Doc().begin().text("t").layer("p").end("Text").items(),
              (std::vector{item(Role::text, {0}), item(Role::element, {1})}));
    EXPECT_EQ(Doc().text("t").layer("p").items(), (std::vector{item(Role::text, {0}), item(Role::plain, {1})}));
    EXPECT_EQ(Doc().begin().layer("p").text("t").end("Background").items(),
              (std::vector{item(Role::plain, {0}), item(Role::text, {1})}));
    // A group inside a text group that names no role keeps the text role.
    EXPECT_EQ(Doc().begin().begin().layer("p").end("misc").end("chữ").items(), (std::vector{item(Role::element, {0})}));
}

TEST(GroupRoles, EachChildOfAnElementGroupIsOneElement) {
    EXPECT_EQ(Doc().begin().layer("a").begin().text("t").layer("b").clipped("c").end("flower").end("deco").items(),
              (std::vector{item(Role::element, {0}), item(Role::element, {1, 2, 3})}));
}

TEST(GroupRoles, ItemsComeInWalkOrderWithTheirLowestMemberAsKey) {
    // Bottom to top: a plain layer, a photo group of two, a text, an element group.
    EXPECT_EQ(Doc()
                  .layer("bg")
                  .begin()
                  .layer("f1")
                  .layer("f2")
                  .end("image")
                  .text("t")
                  .begin()
                  .layer("e")
                  .end("decor")
                  .items(),
              (std::vector{item(Role::plain, {0}), item(Role::photo, {1}), item(Role::photo, {2}),
                           item(Role::text, {3}), item(Role::element, {4})}));
}

TEST(GroupRoles, WithinOneEditCountsCharacters) {
    struct Case {
        const char* a;
        const char* b;
        bool near;
    } cases[] = {
        {"imag", "image", true},
        {"imagee", "image", true},
        {"image", "image", true},
        {"iamge", "image", false},
        {"imagine", "images", false},
        {"ảnh", "anh", true},
        {"ảnhh", "anh", false},
        {"", "a", true},
        {"", "ab", false},
        {"xmage", "image", true},
        {"imagx", "image", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(within_one_edit(c.a, c.b), c.near) << c.a << " / " << c.b;
        EXPECT_EQ(within_one_edit(c.b, c.a), c.near) << c.b << " / " << c.a;
    }
}

TEST(GroupRoles, DeepTreesAreWalkedWithoutRecursion) {
    // Hand-made: the reader's tree is capped, but the walks must not rely on that.
    PsdDoc doc;
    PsdLayer group;
    group.section_type = 1;
    group.name = "misc";
    doc.layers.push_back(group);
    PsdLayer layer;
    layer.name = "leaf";
    doc.layers.push_back(layer);
    constexpr int depth = 20000;
    std::vector<LayerNode> nodes{{LayerNode::Kind::layer, 1, {}}};
    for (int i = 0; i < depth; ++i) {
        LayerNode outer{LayerNode::Kind::group, 0, std::move(nodes)};
        nodes.clear();
        nodes.push_back(std::move(outer));
    }
    DrawPositions positions{std::nullopt, 0};
    std::vector<RoleItem> out;
    classify_groups(doc, nodes, positions, Role::none, out);
    EXPECT_EQ(out, (std::vector{item(Role::plain, {0})}));
    std::vector<std::uint64_t> leaves;
    collect_leaf_values(nodes.front(), positions, leaves);
    EXPECT_EQ(leaves, std::vector<std::uint64_t>{0});
    // Taken apart level by level so that destroying it does not recurse either.
    while (!nodes.empty()) {
        std::vector<LayerNode> inner = std::move(nodes.front().children);
        nodes = std::move(inner);
    }
}

}  // namespace
}  // namespace kalemo::psd
