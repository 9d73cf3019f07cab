#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <string>
#include <vector>

#include "app/commands.hpp"
#include "lib/command_list.hpp"
#include "lib/encoding.hpp"
#include "lib/uploads.hpp"
#include "support/fat_drive.hpp"
#include "support/test_dir.hpp"

namespace kalemo::app {
namespace {

namespace fs = std::filesystem;

// A 1 × 1 PNG, as a Mine element arrives from the page.
constexpr const char* tiny_png_b64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

class OnAFatDrive : public ::testing::Test {
protected:
    OnAFatDrive() { register_all_commands(m_table); }

    // The command's answer as the page gets it: its JSON text, or "error: " and the failure text.
    std::string call(const char* name, const Json& args) {
        const Command* command = m_table.find(name);
        if (!command) return std::string("no command ") + name;
        auto answer = command->handler(Args(name, args), m_context);
        return answer ? answer->text : "error: " + answer.error();
    }

    // Sends a spread of `width` × `height` grey pixels as the page posts it, then its JPEG and PDF.
    std::string export_into(const fs::path& dir) {
        const std::uint32_t width = 8, height = 4;
        auto id = uploads::hold(uploads::Bytes(std::size_t{width} * height * 4, 0x80));
        if (!id) return "not held";
        const Json spread = {{"dir", dir.string()},
                             {"pixels", Json::array({*id})},
                             {"width", width},
                             {"height", height},
                             {"dpi", 300},
                             {"quality", 90},
                             {"names", Json::array({"spread-01.jpg"})}};
        const std::string jpeg = call("write_export_spread", spread);
        const Json pdf = {{"dir", dir.string()},
                          {"name", "album.pdf"},
                          {"pages", Json::array({"spread-01.jpg"})},
                          {"dpi", 300},
                          {"bleedPx", 0}};
        return jpeg + " " + call("write_export_pdf", pdf);
    }

    CommandTable m_table;
    CommandContext m_context;
};

// A memory card or USB stick keeps no modes, hard links or rename flags: an album saves again
// over itself, designs and Mine elements take free names, an export repeats into its folder.
TEST_F(OnAFatDrive, AlbumsDesignsElementsAndExportsSaveAgainAndAgain) {
    if (!fs::exists("/dev/fuse")) GTEST_SKIP() << "this machine has no FUSE device";
    testing::FatDrive drive(testing::fresh_test_dir());
    ASSERT_EQ(drive.problem(), "");
    const fs::path& root = drive.root();

    const std::string album = (root / "albums" / "Lan and Minh.album").string();
    for (const char* content : {R"({"pages":1})", R"({"pages":2})"}) {
        EXPECT_EQ(call("save_project", {{"path", album}, {"content", content}}), "null") << content;
        EXPECT_EQ(call("open_project", {{"path", album}}), Json(content).dump()) << content;
    }

    const fs::path designs = root / "designs";
    for (const char* name : {"Cover.kqmau", "Cover (2).kqmau"}) {
        const Json design = {{"dir", designs.string()}, {"name", "Cover"}, {"kind", "page"}, {"json", "{}"}};
        EXPECT_EQ(call("write_design_file", design), Json((designs / name).string()).dump());
    }

    const fs::path mine = root / "Mine" / "element";
    for (const char* name : {"flower.png", "flower (2).png"}) {
        const Json element = {{"dir", mine.string()}, {"name", "flower.png"}, {"b64", tiny_png_b64}};
        EXPECT_EQ(call("write_user_element", element), Json((mine / name).string()).dump());
    }

    const fs::path prints = root / "print";
    const std::string exported = Json(prints.string()).dump();
    for (int round = 1; round <= 2; ++round) EXPECT_EQ(export_into(prints), exported + " " + exported) << round;

    // Nothing but what was saved stays on the drive: no temporary file, no placeholder.
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) names.push_back(entry.path().lexically_relative(root).string());
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Mine/element/flower (2).png", "Mine/element/flower.png",
                                               "albums/Lan and Minh.album", "designs/Cover (2).kqmau",
                                               "designs/Cover.kqmau", "print/album.pdf", "print/spread-01.jpg"}));
}

}  // namespace
}  // namespace kalemo::app
