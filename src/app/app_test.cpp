#include <gtest/gtest.h>

#include "app/app_context.hpp"
#include "app/commands.hpp"
#include "lib/menu_events.hpp"
#include "lib/process_state.hpp"

namespace kalemo::app {
namespace {

TEST(AppContext, NeedsTheEntryPage) {
    static const unsigned char none[] = {0};
    static const shell::EmbeddedAsset without[] = {{"/assets/index.js", none, 1, 1}};
    static const shell::EmbeddedAsset with[] = {{"/index.html", none, 1, 1}};
    EXPECT_FALSE(build_app_context({without, 1}));
    auto context = build_app_context({with, 1});
    ASSERT_TRUE(context);
    EXPECT_EQ(context->version_minor, 162);
}

TEST(Commands, RecentMenuAndCancelImport) {
    CommandTable table;
    register_all_commands(table);
    CommandContext ctx;
    const Command* recent = table.find("update_recent_menu");
    ASSERT_TRUE(recent);
    EXPECT_EQ(recent->handler(Args("update_recent_menu", Json::parse(R"({"recents": [["/a.album", "a"]]})")), ctx)->text, "null");
    EXPECT_EQ(recent->handler(Args("update_recent_menu", Json::object()), ctx).error(),
              "invalid args `recents` for command `update_recent_menu`: command update_recent_menu missing required key "
              "recents");

    const Command* cancel = table.find("cancel_import");
    ASSERT_TRUE(cancel);
    auto before = import_generation().load();
    EXPECT_EQ(cancel->handler(Args("cancel_import", Json::object()), ctx)->text, "null");
    EXPECT_EQ(cancel->handler(Args("cancel_import", Json::object()), ctx)->text, "null");
    EXPECT_EQ(import_generation().load(), before + 2);
}

TEST(MenuEvents, PrefixesChooseTheEvent) {
    struct Case { const char* id; std::optional<std::string> event; };
    const Case cases[] = {
        {"zoom_in", "zoom-cmd"}, {"file_save", "menu-cmd"}, {"app_home", "menu-cmd"}, {"app_", "menu-cmd"},
        {"recent:/home/u/a.album", "menu-cmd"}, {"zoom", {}}, {"recent", {}}, {"app", {}}, {"edit_undo", {}}, {"", {}},
    };
    for (const auto& c : cases) {
        auto e = menu_event_for(c.id);
        EXPECT_EQ(e ? std::optional<std::string>(e->name) : std::nullopt, c.event) << c.id;
        if (e) EXPECT_EQ(e->payload, c.id);
    }
}

}  // namespace
}  // namespace kalemo::app
