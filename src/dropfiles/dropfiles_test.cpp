/*
 * Tests staging and the drop bridge against real files. The fixture points the data home and the
 * temporary folder at a directory of its own, so the code under test resolves its usual folders
 * inside it. Commands are run through a command table, as a caller would do, and the bridge
 * through a host made of lambdas that record the events. Expected paths are built from the same
 * constants as the code uses.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "dropfiles/bridge.hpp"
#include "dropfiles/commands.hpp"
#include "dropfiles/staging.hpp"
#include "lib/encoding.hpp"
#include "lib/files.hpp"
#include "lib/paths.hpp"

using namespace kalemo;
using namespace kalemo::dropfiles;
namespace fs = std::filesystem;

namespace {

// A data home and a temporary folder of the test's own, set for the process.
class DropFilesTest : public ::testing::Test {
protected:
    // The directory is named after the running test and emptied first, so leftovers of an aborted
    // run do not count. The environment must be set before any code under test asks for its
    // folders.
    void SetUp() override {
        const char* base = getenv("KALEMO_TEST_TMP");
        root = fs::path(base ? base : fs::temp_directory_path().string()) /
               ("dropfiles-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root);
        fs::create_directories(root / "tmp");
        fs::create_directories(root / "photos");
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("TMPDIR", (root / "tmp").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(root); }

    // Not created by SetUp: the code under test has to make it.
    fs::path staging() const { return root / "data" / app_identifier / staging_folder_name; }

    static std::vector<unsigned char> bytes(std::string_view text) { return {text.begin(), text.end()}; }
    static void write(const fs::path& file, std::string_view text) { std::ofstream(file, std::ios::binary) << text; }

    // Runs the registered handler on a fresh table and context, so calls share nothing but the
    // files on disk.
    CommandResult stage(const Json& files) {
        CommandTable table;
        register_dropfiles_commands(table);
        CommandContext context;
        return table.find("stage_dropped")->handler(Args("stage_dropped", Json{{"files", files}}), context);
    }

    fs::path root;
};

// Each case joins stem and extension as stage_bytes does. ".jpg" has no extension, so its letters
// become the stem and the default is added. In "shot.ta r!gz" the space and the exclamation mark
// go, leaving "targz", and 14 letters are cut to 10.
TEST_F(DropFilesTest, StagedNamesKeepSafeStemsAndShortPlainExtensions) {
    struct Case {
        std::string name, file;
    } cases[] = {
        {"Holiday photo (1).JPG", "Holidayphoto1.JPG"},
        {"scan", "scan.jpg"},
        {".jpg", "jpg.jpg"},
        {"", "img.jpg"},
        {"Ảnh cưới_01-a.png", "Ảnhcưới_01-a.png"},
        {"x.j/../../pg", "pg.jpg"},  // only the last component counts
        {"evil.a/b", "b.jpg"},
        {"shot.ta r!gz", "shot.targz"},
        {"shot.abcdefghijklmn", "shot.abcdefghij"},
        {"../../etc/passwd", "passwd.jpg"},
    };
    for (const auto& c : cases) EXPECT_EQ(staged_stem(c.name) + "." + staged_extension(c.name), c.file) << c.name;
}

// The first item creates a.jpg. The second has the same bytes wrapped in whitespace, which is
// trimmed before decoding, so it resolves to the same file. The third finds the name taken by
// other bytes and gets the hash appended.
TEST_F(DropFilesTest, SameBytesAreFoundAgainAndOtherBytesGetTheHashName) {
    auto one = stage(Json::array({{{"name", "a.jpg"}, {"data", base64_encode(bytes("first"))}},
                                  {{"name", "a.jpg"}, {"data", " " + base64_encode(bytes("first")) + "\n"}},
                                  {{"name", "a.jpg"}, {"data", base64_encode(bytes("second"))}}}));
    ASSERT_TRUE(one) << one.error();
    Json paths = Json::parse(one->text);
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0], (staging() / "a.jpg").string());
    EXPECT_EQ(paths[1], paths[0]);
    // Repeats the hash independently: the length first, then the bytes, printed in hexadecimal
    // without leading zeros.
    SipHasher13 h;
    auto second = bytes("second");
    h.write_u64(second.size());
    h.write(second);
    char hex[32];
    snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(h.finish()));
    EXPECT_EQ(paths[2], (staging() / ("a-" + std::string(hex) + ".jpg")).string());
    EXPECT_EQ(*read_file_text(paths[2].get<std::string>()), "second");
    // Nothing but the two staged files: no temporary leftovers.
    EXPECT_EQ(std::distance(fs::directory_iterator(staging()), fs::directory_iterator()), 2);
}

// Covers two failures: text that is not base64 stops the call after ok.png is written, and a
// record without `data` is rejected while the arguments are read, before anything is staged.
TEST_F(DropFilesTest, BadBase64FailsTheCallAndKeepsEarlierFiles) {
    auto result = stage(Json::array(
        {{{"name", "ok.png"}, {"data", base64_encode(bytes("png"))}}, {{"name", "bad.png"}, {"data", "@@@"}}}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Invalid base64 data in bad.png");
    EXPECT_TRUE(fs::exists(staging() / "ok.png"));
    auto missing = stage(Json::array({{{"name", "x"}}}));
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("Tham số `files` của lệnh `stage_dropped` không hợp lệ"), std::string::npos);
}

// "tmp2" begins with the text "tmp" but is another folder, so a plain prefix comparison would get
// it wrong. The ".." case stays inside the temporary folder.
TEST_F(DropFilesTest, TemporaryFolderTestComparesWholeComponents) {
    EXPECT_TRUE(is_in_temp_dir(root / "tmp" / "x.jpg"));
    EXPECT_TRUE(is_in_temp_dir(root / "tmp" / "a" / ".." / "x.jpg"));
    EXPECT_FALSE(is_in_temp_dir(root / "tmp2" / "x.jpg"));
    EXPECT_FALSE(is_in_temp_dir(root / "photos" / "x.jpg"));
}

TEST_F(DropFilesTest, BridgeAnswersEveryPrefixedMessageAndStagesTemporaryFiles) {
    write(root / "photos" / "one.jpg", "1");
    write(root / "tmp" / "two.jpg", "2");
    std::vector<std::pair<std::string, Json>> events;
    std::function<void(std::string_view)> page;
    install_drop_bridge({
        .on_page_message = [&](auto handler) { page = handler; },
        .latest_drop_paths =
            [&] {
                // One path of each sort: an ordinary file, an empty text, a temporary file and a
                // temporary file that does not exist. The list is the same for each call, so
                // two.jpg is staged twice and must resolve to one name.
                return std::vector<std::string>{(root / "photos" / "one.jpg").string(), "",
                                                (root / "tmp" / "two.jpg").string(),
                                                (root / "tmp" / "gone.jpg").string()};
            },
        .emit = [&](std::string_view event,
                    JsonText payload) { events.emplace_back(event, Json::parse(payload.text)); },
    });
    ASSERT_TRUE(page);
    // Of the three messages, the first lacks the prefix and causes no event; the second has an
    // empty id and is still answered.
    page("hello");
    page("kalemo-drop:");
    page("kalemo-drop:k3f9");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].first, "dropped-paths");
    EXPECT_EQ(events[0].second["id"], "");
    EXPECT_EQ(events[1].second["id"], "k3f9");
    // The photo of a normal folder stays where it is; the temporary one is staged; the vanished one is left out.
    EXPECT_EQ(events[1].second["paths"],
              Json::array({(root / "photos" / "one.jpg").string(), (staging() / "two.jpg").string()}));
    EXPECT_EQ(*read_file_text(staging() / "two.jpg"), "2");
}

TEST_F(DropFilesTest, BridgeLeavesOutPathsThatAreNotUtf8) {
    // The byte e9 opens a multi-byte sequence in UTF-8, and the dot after it cannot continue one,
    // so the name is not valid text.
    const auto odd = root / "photos" / "caf\xe9.jpg";
    write(odd, "1");
    write(root / "photos" / "ok.jpg", "2");
    std::vector<Json> answers;
    answer_drop_message("kalemo-drop:a", {odd.string(), (root / "photos" / "ok.jpg").string()},
                        [&](std::string_view, JsonText payload) { answers.push_back(Json::parse(payload.text)); });
    // The odd path is dropped from the list, but the answer itself still comes.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]["paths"], Json::array({(root / "photos" / "ok.jpg").string()}));
}

}  // namespace
