/*
 * Checks the shell's building blocks without opening a window: script delivery to the page,
 * replies, the close timer, zoom keys, file serving, request parsing and painting setup. Results
 * that cross threads or depend on timers arrive through GLib's default main context, which runs
 * here only while a test spins it, so such tests start the work, call `spin_until` and then
 * assert. Tests about files build their own folder and real files, links and pipes in it, then
 * compare status and content with a table of cases. Callbacks record what they receive in local
 * vectors, so order and number of calls can be asserted. The painting test changes a process-wide
 * environment variable and puts it back at its end.
 */
#include <gtest/gtest.h>

#include <gdk/gdkkeysyms.h>
#include <glib.h>
#include <brotli/encode.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "lib/dispatch.hpp"
#include "lib/own_thread.hpp"
#include "shell/asset_policy.hpp"
#include "shell/assets.hpp"
#include "shell/chooser_folder.hpp"
#include "shell/close_watchdog.hpp"
#include "shell/drop_paths.hpp"
#include "shell/export_images.hpp"
#include "shell/glib_ptr.hpp"
#include "shell/main_queue.hpp"
#include "shell/large_answers.hpp"
#include "shell/message_reader.hpp"
#include "shell/page_link.hpp"
#include "shell/page_request.hpp"
#include "shell/web_painting.hpp"
#include "shell/zoom_keys.hpp"
#include "support/test_dir.hpp"

namespace kalemo::shell {
namespace {

namespace fs = std::filesystem;

// Runs the default main context until `done` or a generous limit.
void spin_until(const std::function<bool()>& done, int limit_ms = 10000) {
    // The monotonic clock counts microseconds, so the default 10000 ms adds 10,000,000. Iterations
    // do not block, so the deadline is noticed even when no source is due. Running out of time is
    // not reported: callers must assert their condition afterwards. A condition that is always
    // false turns this into a plain wait, used to show that nothing more arrives.
    gint64 deadline = g_get_monotonic_time() + limit_ms * 1000;
    while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
}

// Keeps the scripts a PageLink would run in the page, in the order it hands them over.
struct PageRecorder {
    std::vector<std::string> scripts;
    // The callback holds `this`, so a recorder must stay where it was built. `scripts` is declared
    // first and therefore outlives the link that writes to it.
    PageLink link{[this](const std::string& js) { scripts.push_back(js); }};
};

// A command on a worker sends channel messages and one event, then answers. All three kinds land
// in one list, so the test sees their order relative to each other and not just within a kind.
TEST(PageLink, WorkerMessagesArriveInOrderAndBeforeTheAnswer) {
    PageRecorder page;
    // Events are held until the page is ready, so without this the "progress" event would not take
    // its place among the channel messages.
    page.link.mark_ready();
    CommandTable table;
    table.add({"import_files", RunOn::task, [](const Args& args, CommandContext& ctx) -> CommandResult {
                   // The channel comes from the `__kfChannel` number in the arguments, opened
                   // through the function given with the request below; hence the 7 in the
                   // expected scripts.
                   KALEMO_TRY(channel, args.channel("onEvent"));
                   for (int i = 0; i < 20; ++i) {
                       channel->send(Json{{"kind", "image"}, {"n", i}});
                       // Sent right after message 10, so it must become script 11, between
                       // messages 10 and 11.
                       if (i == 10) ctx.app->emit("progress", Json(i));
                   }
                   return Json("done");
               }});
    // Gives the command an app handle whose events go into the same link as its channel messages.
    struct App : AppHandle {
        PageLink* link;
        void emit(std::string_view e, JsonText p) override { link->emit(std::string(e), std::move(p)); }
    } app;
    app.link = &page.link;
    Runtime runtime;
    Dispatcher dispatcher(table, runtime, &app);

    bool answered = false;
    // The answer is pushed into the list of scripts on purpose: an answer overtaking a message
    // would then show up as a wrong position.
    auto reply = std::make_shared<QueuedReply>([&](bool ok, std::string text) {
        EXPECT_TRUE(ok);
        page.scripts.push_back("answer:" + text);
        answered = true;
    });
    Json args{{"paths", Json::array()}, {"onEvent", {{"__kfChannel", 7}}}};
    ASSERT_TRUE(dispatcher.dispatch_command(
        Request{"import_files", args, reply, [&](std::uint64_t id) { return page.link.open_channel(id); }}));
    // Drops the test's own share, leaving the reply to the command side. If that side let go
    // without answering, the reply would reject at once and the test would fail there instead of
    // waiting out the limit.
    reply.reset();
    spin_until([&] { return answered; });
    ASSERT_TRUE(answered);
    // 20 channel messages, one event and one answer.
    ASSERT_EQ(page.scripts.size(), 22u);
    // `i` counts channel messages and `k` recorded scripts. They run together up to 10; at 11 the
    // event is checked and `k` moves on, so message 11 is compared with script 12 and message 19
    // with script 20, which leaves 21 for the answer.
    for (int i = 0, k = 0; i < 20; ++i, ++k) {
        if (i == 11) {
            EXPECT_EQ(page.scripts[k], "window.__kf&&window.__kf._emit(\"progress\",10)");
            ++k;
        }
        EXPECT_EQ(page.scripts[k],
                  "window.__kf&&window.__kf._ch(7,{\"kind\":\"image\",\"n\":" + std::to_string(i) + "})");
    }
    EXPECT_EQ(page.scripts.back(), "answer:\"done\"");
}

TEST(PageLink, EventsWaitForReadyAndChannelsOfAnOldPageAreDropped) {
    PageRecorder page;
    page.link.emit("zoom-cmd", Json("zoom_in"));
    // Gives a script sent too early 50 ms to show itself before the list is checked.
    spin_until([] { return false; }, 50);
    EXPECT_TRUE(page.scripts.empty());
    // The held event is expected as soon as this returns, with no spin in between.
    page.link.mark_ready();
    ASSERT_EQ(page.scripts.size(), 1u);
    EXPECT_EQ(page.scripts[0], "window.__kf&&window.__kf._emit(\"zoom-cmd\",\"zoom_in\")");

    auto stale = page.link.open_channel(1);
    // Both channels carry id 1, so only the page load they were opened under can tell them apart.
    // Were the old one still served, its message would reach an unrelated callback of the new
    // page.
    page.link.page_load_started();  // the page reloads; ids start again at 1
    auto fresh = page.link.open_channel(1);
    // The old channel sends first, so if its message were let through it would take the place
    // where "new" is expected.
    stale->send(Json("old"));
    fresh->send(Json("new"));
    spin_until([&] { return page.scripts.size() >= 2; });
    // The spin above stops at the second script; this one leaves time for a third that should not
    // come.
    spin_until([] { return false; }, 50);
    ASSERT_EQ(page.scripts.size(), 2u);
    EXPECT_EQ(page.scripts[1], "window.__kf&&window.__kf._ch(1,\"new\")");
}

TEST(QueuedReply, AnswersOnceAndRejectsWhenDroppedUnanswered) {
    std::vector<std::pair<bool, std::string>> answers;
    auto deliver = [&](bool ok, std::string text) { answers.emplace_back(ok, std::move(text)); };
    {
        auto reply = std::make_shared<QueuedReply>(deliver);
        // The thread answers twice and only the first answer may count. The reply is also let go
        // after this, which must not add a rejection to one already answered.
        std::thread([reply] {
            reply->resolve(Json(1));
            reply->reject("late");
        }).join();
    }
    { auto dropped = std::make_shared<QueuedReply>(deliver); }
    // Exactly two deliveries are expected from three possible causes: the resolve, and the
    // rejection made when `dropped` is destroyed unanswered. The late reject leaves no entry.
    spin_until([&] { return answers.size() >= 2; });
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], (std::pair<bool, std::string>{true, "1"}));
    EXPECT_EQ(answers[1], (std::pair<bool, std::string>{false, unanswered_text}));
}

TEST(CloseWatchdog, DestroysAfterTheTimeoutUnlessDisarmed) {
    int destroyed = 0;
    CloseWatchdog watchdog(30, [&] { ++destroyed; });
    watchdog.arm();
    watchdog.arm();  // a second request has its own timer; destroying twice is harmless
    // Each arm() starts its own 30 ms timer, so two calls lead to two runs of the callback. A
    // timer that has fired no longer counts as armed, which the zero below checks.
    spin_until([&] { return destroyed == 2; });
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(watchdog.armed(), 0u);

    watchdog.arm();
    watchdog.disarm();
    // Waits over three times the 30 ms timeout, so a timer that survived disarm() would have
    // raised the count to 3.
    spin_until([] { return false; }, 100);
    EXPECT_EQ(destroyed, 2);
}

// A key counts if either its symbol or its hardware position matches. AZERTY's à is no zoom symbol
// but sits at code 19, the US 0, so it fits the page; QWERTZ's minus sits at code 61, which is no
// zoom position, but its symbol zooms out. Ctrl is required, Alt rules the key out, and Shift
// changes nothing in these cases.
TEST(ZoomKeys, CtrlWithTheFourKeysOfEveryLayoutAndTheKeypad) {
    // Hardware codes of the US keys "1", "0", "-", "=", "2" and of the US "/" and "]" keys.
    constexpr unsigned k1 = 10, k0 = 19, kminus = 20, kequal = 21, k2 = 11, kslash = 61, kbracket = 35, kz = 52;
    struct Case {
        const char* what;
        unsigned key, code;
        bool ctrl, shift, alt;
        // Empty when the key must be left alone, as it is for plain typing or for Ctrl with
        // another digit.
        std::optional<std::string_view> id;
    };
    const Case cases[] = {
        {"US =", GDK_KEY_equal, kequal, true, false, false, "zoom_in"},
        {"US + (Shift+=)", GDK_KEY_plus, kequal, true, true, false, "zoom_in"},
        {"US -", GDK_KEY_minus, kminus, true, false, false, "zoom_out"},
        {"US 0", GDK_KEY_0, k0, true, false, false, "zoom_fit"},
        {"US 1", GDK_KEY_1, k1, true, false, false, "zoom_100"},
        {"AZERTY à on the 0 key", GDK_KEY_agrave, k0, true, false, false, "zoom_fit"},
        {"AZERTY Shift+à gives 0", GDK_KEY_0, k0, true, true, false, "zoom_fit"},
        {"AZERTY & on the 1 key", GDK_KEY_ampersand, k1, true, false, false, "zoom_100"},
        {"AZERTY ) on the - key", GDK_KEY_parenright, kminus, true, false, false, "zoom_out"},
        {"QWERTZ - on the / key", GDK_KEY_minus, kslash, true, false, false, "zoom_out"},
        {"QWERTZ + on the ] key", GDK_KEY_plus, kbracket, true, false, false, "zoom_in"},
        {"QWERTZ dead acute on the = key", GDK_KEY_dead_acute, kequal, true, false, false, "zoom_in"},
        {"keypad +", GDK_KEY_KP_Add, 86, true, false, false, "zoom_in"},
        {"keypad -", GDK_KEY_KP_Subtract, 82, true, false, false, "zoom_out"},
        {"keypad 0", GDK_KEY_KP_0, 90, true, false, false, "zoom_fit"},
        {"keypad 1", GDK_KEY_KP_1, 87, true, false, false, "zoom_100"},
        {"no Ctrl", GDK_KEY_equal, kequal, false, false, false, {}},
        {"with Alt", GDK_KEY_1, k1, true, false, true, {}},
        {"another digit", GDK_KEY_2, k2, true, false, false, {}},
        {"a letter", GDK_KEY_z, kz, true, false, false, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(zoom_id_for_key(c.key, c.code, c.ctrl, c.shift, c.alt), c.id) << c.what;
}

TEST(DropPaths, EachDragsPathsAreHandedOutOnce) {
    DropPaths drops;
    drops.keep({"/photos/a.jpg", "/photos/b.jpg"});
    EXPECT_EQ(drops.take(), (std::vector<std::string>{"/photos/a.jpg", "/photos/b.jpg"}));
    EXPECT_TRUE(drops.take().empty()) << "a later drop without data of its own imports nothing";
    // A new drag after a take starts a new list: only c.jpg comes back, with nothing left over
    // from a.jpg and b.jpg.
    drops.keep({"/photos/c.jpg"});
    EXPECT_EQ(drops.take(), std::vector<std::string>{"/photos/c.jpg"});
}

// An absolute folder that exists is used itself, and a file path gives its parent if that exists.
// Anything else falls back to the user's folder.
TEST(ChooserFolder, StartsInANamedAbsoluteFolderElseTheUserFolder) {
    // Only Albums is created. Trip.album inside it does not exist, yet its folder is used, as when
    // saving under a new name. For missing/Trip.album the search does not climb on to Albums but
    // goes to the user's folder.
    fs::path dir = kalemo::testing::fresh_test_dir() / "Albums";
    fs::create_directories(dir);
    const std::string user = "/home/u/Pictures";
    struct Case {
        std::string given;
        std::string start;
    };
    const Case cases[] = {
        {"", user},
        // A bare name: not the program's working folder.
        {"Trip.album", user},
        {"sub/Trip.album", user},
        {".", user},
        {dir.string(), dir.string()},
        {(dir / "Trip.album").string(), dir.string()},
        {(dir / "missing" / "Trip.album").string(), user},
    };
    for (const auto& c : cases) EXPECT_EQ(chooser_start_folder(c.given, user), c.start) << c.given;
}

// A file is served only if method, extension, content, kind and size all pass. Refusals give 403
// and paths that lead nowhere give 404, so the table also pins down which of the two a caller
// sees.
TEST(AssetPolicy, ServesOnlyImagesFontsAndPsdFilesByGet) {
    // The accent, the space and the "#" must be escaped in a URL, so each request also checks that
    // the path is decoded.
    fs::path dir = kalemo::testing::fresh_test_dir() / "Ảnh #1";
    // A folder with an image's name: it exists, so it is refused with 403 rather than reported as
    // not found.
    fs::create_directories(dir / "folder.png");
    // Each file's first bytes are what its name claims, or (the forged ones) text that only
    // starts like a signature: the name and a few letters prove nothing.
    std::string woff2("wOF2\0\1\0\0\0\0\0\x30\0\1\0\0", 16);
    // The header gives 0x30, that is 48, as the length of the file, and the padding makes the real
    // length agree with it.
    woff2.resize(48, '\0');
    // The PSD and WOFF2 entries pass their length explicitly because they contain zero bytes, at
    // which a string built from a bare literal would end.
    const std::pair<const char*, std::string> files[] = {
        {"a b.JPG", "\xff\xd8\xff\xe0x"},
        {"notes.txt", "x"},
        {"font.woff2", woff2},
        {"doc.psd", std::string("8BPS\0\1\0\0\0\0\0\0", 12)},
        {"pic.svg", "<!-- drawn -->\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
        {"secret.png", "root:x:0:0:root:/root:/bin/bash\n"},
        {"bm.bmp", "BMW, Audi and other notes\n"},
        {"notes.svg", "A list of shapes: <svg> comes later\n"},
        {"story.ttf", "true story, told at length\n"},
        {"plan.psd", "8BPS plan for the week\n"},
    };
    for (const auto& [name, bytes] : files) std::ofstream(dir / name, std::ios::binary) << bytes;
    // A link is judged by the file it leads to, never by its own name.
    fs::create_symlink(dir / "notes.txt", dir / "link.png");
    fs::create_symlink(dir / "a b.JPG", dir / "photo-link.txt");
    // An endless device behind an image name. It is not a regular file and has to be refused
    // before anything tries to read it to its end.
    fs::create_symlink("/dev/zero", dir / "zero.jpg");
    fs::create_symlink(dir / "gone.png", dir / "dangling.png");
    // Opening a pipe for reading normally blocks until a writer appears. None ever does here, so a
    // blocking open would hang the test.
    ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);
    fs::create_symlink(dir / "pipe.jpg", dir / "to-pipe.png");
    // Sparse files: one at the size limit of images, one past it.
    for (auto [name, size] : {std::pair{"limit.jpg", 256u << 20}, std::pair{"huge.jpg", (256u << 20) + 1}}) {
        // The temporary stream closes at the end of this statement, so the signature is on disk
        // before the file is resized. Growing it to 268,435,456 bytes, or one more, adds zeros
        // without writing them.
        std::ofstream(dir / name, std::ios::binary) << "\xff\xd8\xff\xe0";
        fs::resize_file(dir / name, size);
    }

    // Leaves slashes alone and escapes the rest, so " #1" becomes "%20%231". The string is copied
    // before the holder frees GLib's buffer.
    auto url = [&](const std::string& name) {
        return std::string(GCharPtr(g_uri_escape_string((dir / name).c_str(), "/", FALSE)).get());
    };
    struct Case {
        std::string method, path;
        int status;
        // Compared only when the status is 200.
        std::string mime;
    };
    const Case cases[] = {
        {"GET", url("a b.JPG"), 200, "image/jpeg"},
        {"GET", url("font.woff2"), 200, "font/woff2"},
        {"GET", url("doc.psd"), 200, "image/vnd.adobe.photoshop"},
        {"GET", url("pic.svg"), 200, "image/svg+xml"},
        {"POST", url("a b.JPG"), 403, ""},
        {"GET", url("notes.txt"), 403, ""},
        {"GET", url("missing.png"), 404, ""},
        {"GET", url("folder.png"), 403, ""},
        {"GET", url("link.png"), 403, ""},
        {"GET", url("photo-link.txt"), 200, "image/jpeg"},
        {"GET", url("zero.jpg"), 403, ""},
        {"GET", url("dangling.png"), 404, ""},
        // Opened without waiting for a writer, then refused for what it is.
        {"GET", url("pipe.jpg"), 403, ""},
        {"GET", url("to-pipe.png"), 403, ""},
        {"GET", url("limit.jpg"), 200, "image/jpeg"},
        {"GET", url("huge.jpg"), 403, ""},
        {"GET", "relative/a.png", 403, ""},
        {"GET", "/etc/passwd", 403, ""},
        {"GET", url("secret.png"), 403, ""},
        {"GET", url("bm.bmp"), 403, ""},
        {"GET", url("notes.svg"), 403, ""},
        {"GET", url("story.ttf"), 403, ""},
        {"GET", url("plan.psd"), 403, ""},
    };
    for (const auto& c : cases) {
        auto file = open_asset(c.method, c.path);
        EXPECT_EQ(file.status(), c.status) << c.method << " " << c.path;
        // From here the test owns the descriptor and must close it. A refused request must not
        // hand one out, which the next check covers in both directions.
        int fd = file.release_fd();
        EXPECT_EQ(fd >= 0, c.status == 200) << c.path;
        if (c.status == 200) {
            EXPECT_EQ(file.mime(), c.mime) << c.path;
            // Asks the open descriptor instead of the path, so for photo-link.txt kind and size
            // are those of the JPEG it leads to.
            struct stat st {};
            ASSERT_EQ(::fstat(fd, &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(file.size(), static_cast<std::uint64_t>(st.st_size)) << c.path;
        }
        if (fd >= 0) ::close(fd);
    }
    // A ".." that climbs out is resolved before the extension check, never served as another file.
    // More ".." than the folder has parents, so it reaches the root wherever the test runs.
    std::string climb = url("x");
    for (int i = 0; i < 64; ++i) climb += "/..";
    // `x` is never created, and still the answer is 403, the same as for a direct request for that
    // file.
    EXPECT_EQ(open_asset("GET", climb + "/etc/passwd").status(), 403);
}

// The rest of the URL is a size followed directly by the escaped absolute path, such as
// "2400/photos/a.jpg". A size that does not parse gives 404, then the asset rules decide, and only
// then is the source asked to decode.
TEST(ExportImages, DecodeOnlyPicturesTheAssetRulesServeAtTheSizeTheUrlNames) {
    fs::path dir = kalemo::testing::fresh_test_dir() / "Ảnh #2";
    fs::create_directories(dir);
    // bad.jpg passes the asset rules just as a b.jpg does; the source below refuses it by name.
    // The PSD, which the asset scheme serves, is refused here.
    const std::pair<const char*, std::string> files[] = {
        {"a b.jpg", "\xff\xd8\xff\xe0x"},
        {"bad.jpg", "\xff\xd8\xff\xe0y"},
        {"secret.png", "root:x:0:0:root:/root:/bin/bash\n"},
        {"notes.txt", "x"},
        {"doc.psd", std::string("8BPS\0\1\0\0\0\0\0\0", 12)},
    };
    for (const auto& [name, bytes] : files) std::ofstream(dir / name, std::ios::binary) << bytes;
    fs::create_symlink("/etc/passwd", dir / "passwd.jpg");
    const auto jpeg = std::make_shared<const std::vector<unsigned char>>(std::vector<unsigned char>{1, 2, 3});
    // Each call to the source is noted, which lets the test show that a refused request never
    // reaches the decoder.
    std::vector<std::pair<std::string, std::uint32_t>> asked;
    const ExportImageSource source =
        [&](const std::string& path,
            std::uint32_t size) -> std::expected<std::shared_ptr<const std::vector<unsigned char>>, std::string> {
        asked.emplace_back(path, size);
        if (path.ends_with("bad.jpg")) return std::unexpected("cannot decode");
        return jpeg;
    };
    auto url = [&](const std::string& name) {
        return std::string(GCharPtr(g_uri_escape_string((dir / name).c_str(), "/", FALSE)).get());
    };
    struct Case {
        std::string method, rest;
        int status;
        std::uint32_t size;  // what the source is asked for, when it is
    };
    // Everything before the first slash must be a number that fits 32 bits. "1e3" and
    // "2400relative" are not plain digits, 99999999999 is above 4,294,967,295, and a bare path has
    // no number at all. Zero is accepted and passed on as it is.
    const Case cases[] = {
        {"GET", "2400" + url("a b.jpg"), 200, 2400},
        {"GET", "0" + url("a b.jpg"), 200, 0},
        {"GET", "2400" + url("bad.jpg"), 404, 2400},
        {"POST", "2400" + url("a b.jpg"), 403, 0},
        {"GET", "2400" + url("secret.png"), 403, 0},
        {"GET", "2400" + url("notes.txt"), 403, 0},
        {"GET", "2400" + url("doc.psd"), 403, 0},
        {"GET", "2400" + url("passwd.jpg"), 403, 0},
        {"GET", "2400" + url("missing.jpg"), 404, 0},
        {"GET", "2400/etc/passwd", 403, 0},
        {"GET", "2400relative/a.jpg", 404, 0},
        {"GET", "-1" + url("a b.jpg"), 404, 0},
        {"GET", "1e3" + url("a b.jpg"), 404, 0},
        {"GET", "99999999999" + url("a b.jpg"), 404, 0},
        {"GET", url("a b.jpg"), 404, 0},
    };
    for (const auto& c : cases) {
        asked.clear();
        const auto answer = export_image_answer(c.method, c.rest, source);
        EXPECT_EQ(answer.status, c.status) << c.method << " " << c.rest;
        // Compares pointers, so the answer must hand on the source's own buffer and not a copy
        // with equal bytes.
        EXPECT_EQ(answer.jpeg, c.status == 200 ? jpeg : nullptr) << c.rest;
        // The source is asked in two situations: when it succeeds, and for bad.jpg, where the 404
        // comes from its failure and not from the checks before it.
        const bool decoded = c.status == 200 || c.rest.ends_with("bad.jpg");
        ASSERT_EQ(asked.size(), decoded ? 1u : 0u) << c.rest;
        if (!decoded) continue;
        // The local path, decoded from the URL, at the size the URL names.
        EXPECT_EQ(asked[0].first.substr(0, dir.string().size()), dir.string());
        EXPECT_EQ(asked[0].second, c.size);
    }
    // The source's own error text travels with the answer. Without a source even a valid picture
    // gives 404.
    EXPECT_EQ(export_image_answer("GET", "2400" + url("bad.jpg"), source).failure, "cannot decode");
    EXPECT_EQ(export_image_answer("GET", "2400" + url("a b.jpg"), nullptr).status, 404);
}

// Arguments nested 10,000 deep once overflowed the main thread's stack where the tree was
// copied; now anything deeper than a record may be is refused before a tree exists.
TEST(PageRequest, ArgumentsDeeperThanARecordAreRefusedWithAClearText) {
    // The arguments object is the first level and the brackets supply the other depth - 1, so 127
    // means 126 nested arrays. The request object around them is not counted.
    auto message = [](int depth) {
        return R"({"cmd":"save_project","key":"k1","args":{"path":)" + std::string(depth - 1, '[') +
               std::string(depth - 1, ']') + "}}";
    };
    // 127 is the deepest that is accepted and 128, the first value in the loop below, is already
    // refused.
    auto fine = read_page_request(message(127));
    ASSERT_TRUE(fine) << fine.error();
    EXPECT_EQ(fine->name, "save_project");
    EXPECT_EQ(fine->key, "k1");
    EXPECT_TRUE(fine->args.contains("path"));
    for (int depth : {128, 10000, 100000})
        EXPECT_EQ(read_page_request(message(depth)).error(), "Yêu cầu không hợp lệ: lồng nhau quá sâu") << depth;

    struct Case {
        std::string text;
        std::string error;
    };
    // JSON that is no object, a call without a command, a command that is no string, and text cut
    // off before its end all give the same general text.
    const Case bad[] = {
        {"null", "Yêu cầu không hợp lệ"},
        {R"({"args":{}})", "Yêu cầu không hợp lệ"},
        {R"({"cmd":5})", "Yêu cầu không hợp lệ"},
        {R"({"cmd":"x")", "Yêu cầu không hợp lệ"},
    };
    for (const auto& c : bad) EXPECT_EQ(read_page_request(c.text).error(), c.error) << c.text;
    // Arguments and key may be left out: they become an empty object and an empty string, so
    // callers need not test for their presence.
    auto bare = read_page_request(R"({"cmd":"startup_file"})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->args, Json::object());
    EXPECT_EQ(bare->key, "");
}

// A small call is read at once, also while a large one is read elsewhere: it never waits
// behind it. Large ones are handed back in the order they came.
TEST(MessageReader, ReadsLargeTextsElsewhereAndLetsSmallOnesOvertake) {
    // With a threshold of 64 bytes, a small call such as the first, 21 bytes long, is read at
    // once, while the large ones carry 1 MiB of content.
    MessageReader reader(64);
    auto large = [](const std::string& cmd) {
        return R"({"cmd":")" + cmd + R"(","key":"k","args":{"content":")" + std::string(1 << 20, 'x') + "\"}}";
    };
    struct Case {
        std::string text;
        std::string read;  // the command, or the failure
        // True if the callback must have run before read() returns.
        bool at_once;
        bool as_bytes = false;  // came as an upload
    };
    const Case cases[] = {
        {R"({"cmd":"a","key":"k"})", "a", true},       {large("save_project"), "save_project", false},
        {R"({"cmd":"b","key":"k"})", "b", true},  // small, after a large one still being read
        {"[1,2", "Yêu cầu không hợp lệ", true},        {large("write_design_file"), "write_design_file", false, true},
        {R"({"cmd":"c","key":"k"})", "c", true, true}, {large("export_write"), "export_write", false},
    };
    std::vector<std::string> read;
    for (const Case& c : cases) {
        // This loop does not spin the main context, so growth of the list during a call comes from
        // that call's own text and not from an earlier large one finishing.
        const std::size_t before = read.size();
        auto note = [&](MessageReader::Reading r) { read.push_back(r ? r->name : r.error()); };
        if (c.as_bytes)
            reader.read(std::vector<std::uint8_t>(c.text.begin(), c.text.end()), note);
        else
            reader.read(c.text, note);
        EXPECT_EQ(read.size() > before, c.at_once) << c.read;
    }
    spin_until([&] { return read.size() == std::size(cases); });
    // The small ones first, as they came; then the large ones, in the order they came.
    std::vector<std::string> expected;
    // Two passes build the expected order: first a, b, the failure and c, then save_project,
    // write_design_file and export_write.
    for (bool at_once : {true, false})
        for (const Case& c : cases)
            if (c.at_once == at_once) expected.push_back(c.read);
    EXPECT_EQ(read, expected);
}

// Only an arguments object holding the upload's id and nothing else names an uploaded call.
TEST(PageRequest, AnUploadedCallIsNamedByItsIdAlone) {
    // The id must be a string and the object's only member. With a "path" beside it, it is an
    // ordinary call whose arguments happen to use that name.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {R"({"__kfUploadedCall":"ab12"})", "ab12"},  {R"({"__kfUploadedCall":"ab12","path":"/a"})", std::nullopt},
        {R"({"__kfUploadedCall":7})", std::nullopt}, {R"({"path":"/a"})", std::nullopt},
        {R"(["__kfUploadedCall"])", std::nullopt},   {"{}", std::nullopt},
    };
    for (const auto& [args, id] : cases) EXPECT_EQ(uploaded_call_id(Json::parse(args)), id) << args;
}

// A large answer is held until the page reads it, once; the reply only names it.
TEST(LargeAnswers, AreReadOnceByTheIdTheReplyNames) {
    std::string text(large_answers::min_bytes, 'a');
    auto id = large_answers::hold(text);
    ASSERT_TRUE(id);
    EXPECT_TRUE(text.empty());  // taken, not copied
    EXPECT_EQ(Json::parse(large_answers::reply_naming(*id)), Json({{"__kfLargeAnswer", *id}}));
    // Far shorter than min_bytes and held all the same, so hold() does not apply the limit itself;
    // whoever calls it decides what is large.
    auto other = std::string("b");
    auto second = large_answers::hold(other);
    ASSERT_TRUE(second);
    EXPECT_NE(*id, *second);
    // Taking removes the entry, so the same id gives nothing the second time, while the other
    // answer stays until its own id is asked for.
    EXPECT_EQ(large_answers::take(*id), std::string(large_answers::min_bytes, 'a'));
    EXPECT_FALSE(large_answers::take(*id));
    EXPECT_FALSE(large_answers::take("no such id"));
    EXPECT_EQ(large_answers::take(*second), "b");
}

TEST(PageRequest, BridgeKeysAreLongAndFresh) {
    auto a = new_bridge_key(), b = new_bridge_key();
    EXPECT_EQ(a.size(), 64u);
    EXPECT_NE(a, b);
}

// `text` Brotli-compressed, as the build packs the page's files.
std::vector<unsigned char> brotli_packed(const std::string& text) {
    // Sized for the worst case. `packed_size` goes in as the room available and comes out as the
    // bytes written, to which the vector is then cut.
    std::vector<unsigned char> packed(BrotliEncoderMaxCompressedSize(text.size()));
    std::size_t packed_size = packed.size();
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a function
    // that returns one.
    EXPECT_TRUE(BrotliEncoderCompress(11, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                      reinterpret_cast<const uint8_t*>(text.data()), &packed_size, packed.data()));
    packed.resize(packed_size);
    return packed;
}

TEST(Assets, RoutesAndDecompression) {
    EXPECT_EQ(asset_path_for(""), "/index.html");
    EXPECT_EQ(asset_path_for("/"), "/index.html");
    // A route inside the page has no file of its own and gets the index, so reloading at such an
    // address still opens the page.
    EXPECT_EQ(asset_path_for("/albums/2024"), "/index.html");
    EXPECT_EQ(asset_path_for("/assets/index-abc.js"), "/assets/index-abc.js");
    const std::string page = "<!doctype html><title>Kalemo</title>";
    const auto packed = brotli_packed(page);
    // The entry points into `packed`, which must outlive it. The last number is the unpacked size.
    const EmbeddedAsset table[] = {{"/index.html", packed.data(), packed.size(), page.size()}};
    auto bytes = load_asset({table, 1}, "/index.html");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), page);
    EXPECT_FALSE(load_asset({table, 1}, "/missing.js"));
}

// The page's files decompressed ahead on their own thread while requests for them come from
// others: each request gets its file's bytes, decompressed once for all who asked; a damaged
// file gives nothing, whoever decompressed it first.
TEST(Assets, UnpackedAheadWhileRequestsComeIn) {
    std::vector<std::string> texts;
    for (int file = 0; file < 6; ++file) {
        std::string text;
        for (int line = 0; line < 4000; ++line)
            text += "file " + std::to_string(file) + " line " + std::to_string(line * 7919 % 10007) + "\n";
        texts.push_back(std::move(text));
    }
    const char* paths[] = {"/assets/fonts.ttf", "/assets/index.js", "/index.html",
                           "/assets/index.css", "/logo.svg",        "/damaged.js"};
    std::vector<std::vector<unsigned char>> packed;
    for (const auto& text : texts) packed.push_back(brotli_packed(text));
    std::vector<EmbeddedAsset> table;
    for (std::size_t i = 0; i < texts.size(); ++i)
        table.push_back({paths[i], packed[i].data(), packed[i].size(), texts[i].size()});
    // Only /damaged.js, the last entry, is affected: its data unpacks well but the length
    // disagrees with the table, so it must give nothing.
    table.back().size += 1;  // says one byte more than it holds
    const AssetTable page{table.data(), table.size()};

    unpack_page_ahead(page);
    // All four inner vectors exist before the threads start and each thread appends only to its
    // own, so no lock is needed.
    std::vector<std::vector<std::shared_ptr<const std::vector<unsigned char>>>> seen(4);
    std::vector<std::thread> requests;
    for (std::size_t t = 0; t < seen.size(); ++t)
        requests.emplace_back([&, t] {
            // Each thread starts one file further on: thread 2 asks for files 2, 3, 4, 5, 0, 1.
            // Requests thus meet the unpacking thread, and each other, at different files.
            for (std::size_t k = 0; k < table.size(); ++k)
                seen[t].push_back(load_asset(page, paths[(k + t) % table.size()]));
        });
    for (auto& request : requests) request.join();

    for (std::size_t t = 0; t < seen.size(); ++t)
        for (std::size_t k = 0; k < table.size(); ++k) {
            // The same sum as in the thread tells which file an answer belongs to: thread 3's
            // answer 4 is file 7 % 6 = 1.
            const std::size_t file = (k + t) % table.size();
            const auto& bytes = seen[t][k];
            if (file == table.size() - 1) {
                EXPECT_FALSE(bytes) << paths[file];
                continue;
            }
            ASSERT_TRUE(bytes) << paths[file];
            EXPECT_EQ(std::string(bytes->begin(), bytes->end()), texts[file]) << paths[file];
            // Compares shared pointers, not bytes: a second decompression would give equal content
            // at another address.
            EXPECT_EQ(bytes, load_asset(page, paths[file])) << paths[file] << " was decompressed twice";
        }
    EXPECT_FALSE(load_asset(page, "/missing.js"));
    // The table goes with this test: the thread must be done with it.
    EXPECT_TRUE(wait_for_own_threads(std::chrono::seconds(30)));
}

TEST(GlibHolders, ReleaseWhatTheyHoldOnceAndClearErrors) {
    gpointer watched = nullptr;
    {
        GObjectPtr<GObject> first(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
        watched = first.get();
        // GLib sets `watched` to null when the object goes away, which shows the release without
        // touching freed memory.
        g_object_add_weak_pointer(first.get(), &watched);
        // Moving passes on the one reference without adding another. An extra one would keep the
        // object alive past the block and leave `watched` set.
        GObjectPtr<GObject> second = std::move(first);
        EXPECT_EQ(first, nullptr);
        EXPECT_NE(watched, nullptr);
    }
    EXPECT_EQ(watched, nullptr);  // the last holder let go of the only reference

    const std::string missing = (kalemo::testing::fresh_test_dir() / "missing.txt").string();
    GErrorHolder error;
    EXPECT_FALSE(error);
    EXPECT_STREQ(error.message_or("none"), "none");
    gchar* text = nullptr;
    // GLib requires the error slot to be null before a call, so out() has to clear an earlier
    // error each time it is used. On failure `text` stays null and there is nothing to free.
    EXPECT_FALSE(g_file_get_contents(missing.c_str(), &text, nullptr, error.out()));
    ASSERT_TRUE(error);
    EXPECT_NE(std::string(error.message_or("none")).find("missing.txt"), std::string::npos);
    // A second call through the same holder starts from a cleared error.
    const GCharPtr name(g_path_get_basename(missing.c_str()));
    EXPECT_STREQ(name.get(), "missing.txt");
    EXPECT_TRUE(g_shell_parse_argv("a b", nullptr, nullptr, error.out()));
    EXPECT_FALSE(error);
    const GStrvPtr parts(g_strsplit("a,b", ",", -1));
    EXPECT_EQ(g_strv_length(parts.get()), 2u);
}

// The web view paints on the CPU only where no GPU render node exists, and a value the
// user's environment gives is kept.
TEST(WebPainting, PaintsOnTheCpuOnlyWithoutARenderNode) {
    constexpr const char* variable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
    const char* before = std::getenv(variable);
    // Copied, because changing the variable may invalidate the pointer getenv returned. After the
    // loop `before` is only tested for null.
    const std::string kept = before ? before : "";
    struct Case {
        std::vector<std::string> devices;
        bool folder;
        bool render_node;
        const char* set_before;
        const char* after;
    };
    // card0 alone does not count as a render node, and a folder that does not exist counts as
    // having none. In the last case the variable already holds "0", which stays although no node
    // is there. A null `after` means the variable must remain unset.
    const Case cases[] = {
        {{}, false, false, nullptr, "1"},
        {{}, true, false, nullptr, "1"},
        {{"card0"}, true, false, nullptr, "1"},
        {{"card0", "renderD128"}, true, true, nullptr, nullptr},
        {{}, true, false, "0", "0"},
    };
    for (const auto& c : cases) {
        const auto dir = kalemo::testing::fresh_test_dir() / "dri";
        if (c.folder) std::filesystem::create_directories(dir);
        // Ordinary files serve as devices, so detection must go by name and not by the kind of
        // file.
        for (const auto& name : c.devices) std::ofstream(dir / name).put('x');
        if (c.set_before)
            ::setenv(variable, c.set_before, 1);
        else
            ::unsetenv(variable);
        EXPECT_EQ(has_gpu_render_node(dir), c.render_node);
        choose_web_painting(dir);
        const char* now = std::getenv(variable);
        if (c.after)
            EXPECT_STREQ(now, c.after) << c.devices.size() << " devices";
        else
            EXPECT_EQ(now, nullptr);
    }
    // Later tests in this process would otherwise inherit the last case's value. The loop uses
    // only EXPECT, so a failed case cannot return before this point.
    if (before)
        ::setenv(variable, kept.c_str(), 1);
    else
        ::unsetenv(variable);
}

}  // namespace
}  // namespace kalemo::shell
