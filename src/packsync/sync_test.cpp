/*
 * Runs sync_pack against a loopback HTTP server and a real folder tree, then checks the files on
 * disk, the events sent and the paths requested. A test publishes a release through FakeRelease,
 * which answers by request path and logs what is asked, and syncs it through run_sync, which
 * gathers the events as JSON text. Request counts carry much of the proof: they show that kept
 * files are not fetched again and that a refused folder costs no request. The last test goes
 * through the registered command instead, using small Reply and Channel doubles to wait for an
 * answer given later.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include "kho/test_server.hpp"
#include "lib/command.hpp"
#include "lib/files.hpp"
#include "lib/paths.hpp"
#include "packsync/commands.hpp"
#include "packsync/packs.hpp"
#include "packsync/sync.hpp"
#include "support/ended_process.hpp"
#include "support/test_dir.hpp"

using namespace kalemo;
using namespace kalemo::packsync;
using kalemo::kho::testing::HttpRequest;
using kalemo::kho::testing::HttpResponse;
using kalemo::kho::testing::LoopbackServer;
using kalemo::kho::testing::sha256_of;
using kalemo::testing::fresh_test_dir;
using kalemo::testing::write_test_file;
namespace fs = std::filesystem;

namespace {

// Where sync_pack looks for assets once release_download_base has rewritten link() from
// releases/tag/v1 to releases/download/v1. The tag stays v1 even when a test publishes version
// "v2", because the version is read from the manifest and not from the link.
const std::string release_path = "/studio/packs/releases/download/v1";

// A release host: answers by request path, logs every path asked for.
class FakeRelease {
public:
    FakeRelease() : m_server([this](const HttpRequest& r) { return answer(r); }) {}

    std::string link() const { return m_server.base() + "/studio/packs/releases/tag/v1"; }
    std::string url_of(const std::string& asset) const { return m_server.base() + release_path + "/" + asset; }

    // Serves a manifest of `files` (path, contents) and each file under its asset name.
    std::string publish(const std::string& version, const std::vector<std::pair<std::string, std::string>>& files,
                        const std::string& kind = "layout") {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& [path, contents] : files) {
            // The digest comes from the real contents, so a published file passes the check unless
            // the test afterwards replaces its asset with set_asset. Assets of an earlier publish
            // stay available, since nothing is removed from the answers.
            list.push_back({{"path", path}, {"sha256", sha256_of(contents)}});
            set_asset(release_asset_name(path), HttpResponse{.body = contents});
        }
        const std::string manifest = nlohmann::json{{"kind", kind}, {"version", version}, {"files", list}}.dump();
        set_asset("manifest.json", HttpResponse{.body = manifest});
        // These are the exact bytes served, so a test can compare them with the manifest.json that
        // sync_pack stores unchanged.
        return manifest;
    }
    void set_asset(const std::string& asset, HttpResponse response) { set(release_path + "/" + asset, response); }
    // Takes a whole request path, unlike set_asset, so that redirect targets can lie outside the
    // release folder.
    void set(const std::string& path, HttpResponse response) {
        std::lock_guard lock(m_mutex);
        m_answers[path] = std::move(response);
    }
    // Counts requests, not files: a download that is tried again is counted again.
    std::size_t asked(const std::string& asset) {
        std::lock_guard lock(m_mutex);
        return static_cast<std::size_t>(std::ranges::count(m_log, release_path + "/" + asset));
    }
    std::size_t requests() {
        std::lock_guard lock(m_mutex);
        return m_log.size();
    }
    void forget() {
        // Clears the log alone; the published answers remain, so a test can count the requests of
        // its next sync by itself.
        std::lock_guard lock(m_mutex);
        m_log.clear();
    }
    void release_stalls() { m_server.release_stalls(); }

private:
    HttpResponse answer(const HttpRequest& request) {
        std::lock_guard lock(m_mutex);
        // Logged before the lookup, so a request that ends in 404 still shows up in asked() and
        // requests().
        m_log.push_back(request.path);
        auto it = m_answers.find(request.path);
        return it != m_answers.end() ? it->second : HttpResponse{.status = 404, .reason = "Not Found"};
    }

    // Guards the answers and the log, because the server handles requests while the test thread is
    // publishing, counting or blocked inside sync_pack.
    std::mutex m_mutex;
    std::map<std::string, HttpResponse> m_answers;
    std::vector<std::string> m_log;
    // Declared last, so it is built after and destroyed before the mutex, map and log that its
    // handler uses. Moving it up would let a request reach members that do not exist yet or no
    // longer exist.
    LoopbackServer m_server;
};

struct Sync {
    std::vector<std::string> events;
    std::expected<std::string, std::string> result;
};

// Short limits make a download that hangs fail its test within seconds instead of blocking the
// whole run.
const DownloadOptions quick{.connect = std::chrono::seconds(5), .total = std::chrono::seconds(10)};

Sync run_sync(const std::string& link, const fs::path& dest, const std::optional<fs::path>& packs) {
    Sync sync;
    // sync_pack calls the callback on the calling thread before it returns, so the event list
    // needs no lock and is complete once the result is set.
    sync.result = sync_pack(
        link, dest, packs, [&](const PackSyncEvent& e) { sync.events.push_back(to_json(e)); }, quick);
    return sync;
}

// An unreadable file gives a marker text instead of throwing, so the failed comparison shows what
// was wrong and the test goes on.
std::string contents(const fs::path& file) { return read_file_text(file).value_or("<missing>"); }

// Every regular file below `folder`, by its path relative to it.
std::set<std::string> files_below(const fs::path& folder) {
    // Temporary and hidden files are included, which is how the tests notice a staged download
    // that was left behind.
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) found.insert(entry.path().lexically_relative(folder).string());
    return found;
}

struct Folders {
    fs::path packs;
    fs::path dest;
};

Folders folders() {
    // Absolute, because sync_pack refuses a relative pack folder. Neither folder is created here:
    // sync_pack makes dest itself, and some tests check that a refused sync did not.
    const fs::path root = fs::absolute(fresh_test_dir());
    return {root / "packs", root / "packs" / "layout"};
}

}  // namespace

TEST(PackSync, InstallsAReleaseAndASecondSyncKeepsEveryFile) {
    FakeRelease release;
    const auto [packs, dest] = folders();
    const std::string manifest =
        release.publish("v1", {{"wedding/a b.png", "png-1"}, {"wedding/a.json", "{\"a\":1}"}, {"cover.json", "{}"}});

    Sync first = run_sync(release.link(), dest, packs);
    ASSERT_TRUE(first.result) << first.result.error();
    EXPECT_EQ(*first.result, "layout");
    EXPECT_EQ(contents(dest / "wedding" / "a b.png"), "png-1");
    // The slash and the space change only the name asked for on the host; on disk the file keeps
    // the path from the manifest.
    EXPECT_EQ(release.asked("wedding__a-b.png"), 1u);
    EXPECT_EQ(contents(dest / "wedding" / "a.json"), "{\"a\":1}");
    EXPECT_EQ(contents(dest / "cover.json"), "{}");
    EXPECT_EQ(contents(dest / "manifest.json"), manifest);
    EXPECT_EQ(files_below(dest),
              (std::set<std::string>{"cover.json", "manifest.json", "wedding/a b.png", "wedding/a.json"}));
    // One file event per manifest entry, in manifest order, with done counting from 1. The closing
    // event follows the final renames and the storing of the manifest, so its numbers describe
    // finished work.
    EXPECT_EQ(first.events,
              (std::vector<std::string>{
                  R"({"kind":"started","total":3,"version":"v1"})",
                  R"({"kind":"file","done":1,"total":3,"name":"wedding/a b.png"})",
                  R"({"kind":"file","done":2,"total":3,"name":"wedding/a.json"})",
                  R"({"kind":"file","done":3,"total":3,"name":"cover.json"})",
                  R"({"kind":"done","downloaded":3,"removed":0,"kept":0,"version":"v1","pack_kind":"layout"})",
              }));

    release.forget();
    Sync second = run_sync(release.link(), dest, packs);
    ASSERT_TRUE(second.result) << second.result.error();
    // All three digests match, so no asset is requested. The manifest bytes equal the stored ones
    // too, so there is nothing to delete and the manifest is not written again.
    EXPECT_EQ(release.requests(), 1u) << "only the manifest is fetched";
    EXPECT_EQ(second.events.back(),
              R"({"kind":"done","downloaded":0,"removed":0,"kept":3,"version":"v1","pack_kind":"layout"})");
}

// The files arrived but their manifest could not be stored: the sync says so instead of
// reporting a pack the next sync could not recognise.
TEST(PackSync, AManifestThatCannotBeStoredFailsTheSync) {
    FakeRelease release;
    const auto [packs, dest] = folders();
    release.publish("v1", {{"cover.json", "{}"}});
    // Nothing earlier in sync_pack stops on this: a stored manifest that cannot be read counts as
    // none, so the download and the final renames succeed and only the last write fails.
    fs::create_directories(dest / "manifest.json");  // a folder in the manifest's place
    Sync sync = run_sync(release.link(), dest, packs);
    ASSERT_FALSE(sync.result);
    EXPECT_TRUE(sync.result.error().starts_with("Ghi danh sách file của gói lỗi: ")) << sync.result.error();
    EXPECT_TRUE(std::ranges::none_of(
        sync.events, [](const std::string& e) { return e.find(R"("kind":"done")") != std::string::npos; }));
}

TEST(PackSync, DigestsInUpperCaseStillMatch) {
    FakeRelease release;
    const auto [packs, dest] = folders();
    std::string digest = sha256_of("bytes");
    for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string manifest =
        nlohmann::json{{"kind", "typo"}, {"version", "v1"}, {"files", {{{"path", "t.png"}, {"sha256", digest}}}}}
            .dump();
    release.set_asset("manifest.json", HttpResponse{.body = manifest});
    release.set_asset("t.png", HttpResponse{.body = "bytes"});
    // The first sync shows that the check of a download ignores case, the second that the check of
    // a file on disk does. If either compared exactly, the sync would fail or t.png would be
    // requested twice.
    ASSERT_TRUE(run_sync(release.link(), dest, packs).result);
    // The answer is the manifest's kind, "typo", although the folder is named layout; sync_pack
    // does not compare the two.
    ASSERT_EQ(run_sync(release.link(), dest, packs).result.value_or(""), "typo");
    EXPECT_EQ(release.asked("t.png"), 1u);
}

TEST(PackSync, AnUpdateFetchesWhatChangedAndDeletesOnlyWhatThePreviousManifestListed) {
    FakeRelease release;
    const auto [packs, dest] = folders();
    release.publish("v1", {{"a.json", "a1"}, {"b.json", "b1"}, {"gone/c.json", "c1"}, {"e.json", "e1"}});
    ASSERT_TRUE(run_sync(release.link(), dest, packs).result);
    // The user's own files, and a listed file the user edited.
    write_test_file(dest / "mine.json", "mine");
    write_test_file(dest / "x" / ".cache" / "y", "y");
    // Its digest no longer matches, so the next sync replaces it: edits to a file the manifest
    // lists do not survive, while files it does not list are left alone.
    write_test_file(dest / "e.json", "edited");

    release.forget();
    release.publish("v2", {{"a.json", "a2"}, {"b.json", "b1"}, {"d.json", "d2"}, {"e.json", "e1"}});
    Sync update = run_sync(release.link(), dest, packs);
    ASSERT_TRUE(update.result) << update.result.error();
    // Downloaded are a.json (changed), d.json (new) and e.json (edited locally), which makes 3.
    // b.json is kept, and gone/c.json is removed because v1 listed it and v2 does not.
    EXPECT_EQ(update.events.back(),
              R"({"kind":"done","downloaded":3,"removed":1,"kept":1,"version":"v2","pack_kind":"layout"})");
    EXPECT_EQ(contents(dest / "a.json"), "a2");
    EXPECT_EQ(release.asked("b.json"), 0u);
    EXPECT_EQ(contents(dest / "d.json"), "d2");
    EXPECT_EQ(contents(dest / "e.json"), "e1");
    EXPECT_FALSE(fs::exists(dest / "gone" / "c.json"));
    EXPECT_TRUE(fs::is_directory(dest / "gone")) << "an emptied folder stays";
    EXPECT_EQ(contents(dest / "mine.json"), "mine");
    EXPECT_EQ(contents(dest / "x" / ".cache" / "y"), "y");
}

TEST(PackSync, WithoutAPreviousManifestNothingIsDeleted) {
    FakeRelease release;
    const auto [packs, dest] = folders();
    write_test_file(dest / "old.json", "old");
    write_test_file(dest / "sub" / "old.png", "old");
    // An empty file list is a valid manifest. Deletion works from the difference between two
    // manifests and not from what lies in the folder, so the two old files stay.
    release.publish("v1", {});
    Sync sync = run_sync(release.link(), dest, packs);
    ASSERT_TRUE(sync.result) << sync.result.error();
    EXPECT_EQ(sync.events.front(), R"({"kind":"started","total":0,"version":"v1"})");
    EXPECT_EQ(sync.events.back(),
              R"({"kind":"done","downloaded":0,"removed":0,"kept":0,"version":"v1","pack_kind":"layout"})");
    EXPECT_TRUE(fs::exists(dest / "old.json"));
    EXPECT_TRUE(fs::exists(dest / "sub" / "old.png"));
}

TEST(PackSync, AFailedDownloadLeavesTheInstalledPackAsItWas) {
    struct Case {
        const char* what;
        HttpResponse answer;
        std::string error_start;
    };
    // Must exist before the table below, whose last expected message contains the server's
    // address.
    FakeRelease release;
    const Case cases[] = {
        {"damaged", HttpResponse{.body = "not b2"}, "Tải lỗi: sai mã kiểm tra b.json"},
        {"stops mid-file", HttpResponse{.body = "b", .mode = HttpResponse::Mode::broken_body}, "Đọc dữ liệu lỗi: "},
        {"missing", HttpResponse{.status = 404, .reason = "Not Found"},
         "Tải lỗi 404 Not Found — " + release.url_of("b.json")},
    };
    for (const auto& c : cases) {
        const auto [packs, dest] = folders();
        // Each case needs a first install to compare with, so the pack of the case before has to
        // go.
        fs::remove_all(packs);
        const std::string v1 = release.publish("v1", {{"a.json", "a1"}, {"b.json", "b1"}, {"c.json", "c1"}});
        ASSERT_TRUE(run_sync(release.link(), dest, packs).result) << c.what;

        release.publish("v2", {{"a.json", "a2"}, {"b.json", "b2"}});
        // Replaces the answer after publish has set the right one. a.json comes first in the
        // manifest and is already staged when b.json fails, so the checks below show that a staged
        // file does not reach the pack.
        release.set_asset("b.json", c.answer);
        release.forget();
        Sync failed = run_sync(release.link(), dest, packs);
        ASSERT_FALSE(failed.result) << c.what;
        EXPECT_TRUE(failed.result.error().starts_with(c.error_start)) << c.what << ": " << failed.result.error();
        // One sync asks four times before it gives up, and this holds for a wrong digest, a broken
        // body and a 404 alike.
        EXPECT_EQ(release.asked("b.json"), 4u) << c.what;
        EXPECT_FALSE(failed.events.back().starts_with(R"({"kind":"done")")) << c.what;
        EXPECT_EQ(contents(dest / "a.json"), "a1") << c.what;
        EXPECT_EQ(contents(dest / "b.json"), "b1") << c.what;
        EXPECT_EQ(contents(dest / "c.json"), "c1") << c.what;
        EXPECT_EQ(contents(dest / "manifest.json"), v1) << c.what;
        EXPECT_EQ(files_below(dest), (std::set<std::string>{"a.json", "b.json", "c.json", "manifest.json"}))
            << c.what << ": the download of a.json is not left behind";

        // Once the host serves the file, the next sync finishes.
        release.set_asset("b.json", HttpResponse{.body = "b2"});
        Sync retried = run_sync(release.link(), dest, packs);
        ASSERT_TRUE(retried.result) << c.what << ": " << retried.result.error();
        EXPECT_EQ(contents(dest / "a.json"), "a2") << c.what;
        EXPECT_EQ(contents(dest / "b.json"), "b2") << c.what;
        // The failed sync left v1's manifest in place, so the retry still knows that c.json was
        // put there by a sync and may be deleted.
        EXPECT_FALSE(fs::exists(dest / "c.json")) << c.what;
    }
}

TEST(PackSync, WhatAKilledSyncLeftIsRemovedByTheNextOne) {
    FakeRelease release;
    const auto [packs, dest] = folders();
    release.publish("v1", {{"a.json", "a1"}, {"sub/b.png", "b1"}});
    ASSERT_TRUE(run_sync(release.link(), dest, packs).result);
    const std::string dead = std::to_string(kalemo::testing::ended_process_id());
    // The parent serves as a process that is running but is not this one.
    const std::string alive = std::to_string(::getppid());
    struct Case {
        std::string name;
        bool removed;
    };
    // A leftover's name is the target's name, a tag, a process id and a counter. It is removed
    // when all of these are present and that process has ended, so the name without a counter and
    // "notes.incoming.txt" both stay.
    const Case cases[] = {
        {"a.json.incoming." + dead + ".3", true},
        {"sub/b.png.incoming." + dead + ".18", true},
        {"sub/b.png.incoming." + dead + ".4.tmp." + dead + ".9", true},  // killed while staging
        {"manifest.json.tmp." + dead + ".1", true},
        {"a.json.incoming." + alive + ".2", false},  // a sync of a running process
        {"a.json.incoming." + dead, false},          // not a name a sync gives
        {"notes.incoming.txt", false},
        {"listed.incoming." + dead + ".1", false},  // the new release lists it
    };
    for (const Case& c : cases) write_test_file(dest / c.name, "left");
    // The last leftover is listed with the contents it already has, "left", so it counts as an
    // installed file and is kept.
    release.publish("v2", {{"a.json", "a2"}, {"sub/b.png", "b1"}, {"listed.incoming." + dead + ".1", "left"}});
    Sync next = run_sync(release.link(), dest, packs);
    ASSERT_TRUE(next.result) << next.result.error();
    for (const Case& c : cases) EXPECT_EQ(fs::exists(dest / c.name), !c.removed) << c.name;
    EXPECT_EQ(contents(dest / "a.json"), "a2");
}

// The manifest lists "a/b" before "a": the second file cannot take its name once the first
// made "a" a folder, and the first is then taken back, so no file of the pack changed.
TEST(PackSync, TheFinalRenamesAreAllOrNothing) {
    FakeRelease release;
    const auto [packs, dest] = folders();
    release.publish("v1", {{"x.json", "x1"}, {"y.json", "y1"}});
    ASSERT_TRUE(run_sync(release.link(), dest, packs).result);
    const auto before = files_below(dest);
    // x.json is staged before the clashing pair and y.json after it, so the test covers files on
    // both sides of the failure.
    release.publish("v2", {{"x.json", "x2"}, {"a/b", "ab2"}, {"a", "a2"}, {"y.json", "y2"}});
    Sync failed = run_sync(release.link(), dest, packs);
    ASSERT_FALSE(failed.result);
    EXPECT_TRUE(failed.result.error().starts_with("Ghi file lỗi: ")) << failed.result.error();
    // Compares files only: neither a/b nor a staged download may remain, but an empty folder "a"
    // would not show up here.
    EXPECT_EQ(files_below(dest), before);
    EXPECT_EQ(contents(dest / "x.json"), "x1");
    EXPECT_EQ(contents(dest / "y.json"), "y1");
}

TEST(PackSync, ManifestPathsThatLeaveTheFolderAreNeitherFetchedNorWrittenNorDeleted) {
    FakeRelease release;
    const auto [packs, dest] = folders();
    const fs::path outside = packs.parent_path() / "outside";
    write_test_file(outside / "keep.txt", "user");
    fs::create_directories(dest);
    fs::create_directory_symlink(outside, dest / "lnk");
    // A previous manifest that lists paths outside the folder: none of them is deleted.
    write_test_file(dest / "manifest.json",
                    R"({"kind":"layout","version":"v0","files":[{"path":"../../outside/keep.txt","sha256":"00"},)"
                    R"({"path":"lnk/keep.txt","sha256":"00"}]})");

    // None of these passes accepted_path. "lnk/f.txt" looks like an ordinary relative name; what
    // rules it out is that lnk is a link leading out of the pack.
    const std::vector<std::string> hostile = {"../escape.txt", "/abs.txt",  "a//b.txt", "c:evil.txt", "a/../../x.txt",
                                              "\\abs.txt",     "a/./b.txt", "",         "lnk/f.txt",  "a/b/"};
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& path : hostile) files.emplace_back(path, "evil");
    files.emplace_back("ok.txt", "ok");
    release.publish("v1", files);
    Sync sync = run_sync(release.link(), dest, packs);
    ASSERT_TRUE(sync.result) << sync.result.error();
    // Refused paths still send their file event, so the progress reaches its total: one start, ten
    // refused entries, ok.txt and the closing event make 13.
    EXPECT_EQ(sync.events.size(), hostile.size() + 3);
    EXPECT_EQ(sync.events.back(),
              R"({"kind":"done","downloaded":1,"removed":0,"kept":0,"version":"v1","pack_kind":"layout"})");
    EXPECT_EQ(release.requests(), 2u) << "the manifest and ok.txt only";
    EXPECT_EQ(contents(dest / "ok.txt"), "ok");
    // Both old entries are missing from the new release and so are candidates for deletion;
    // accepted_path is what stops them, one for its ".." and one for the link.
    EXPECT_EQ(contents(outside / "keep.txt"), "user");
    for (const fs::path& spot : {packs / "escape.txt", packs.parent_path() / "x.txt", fs::path("/abs.txt"),
                                 outside / "f.txt", dest / "c:evil.txt"})
        EXPECT_FALSE(fs::exists(spot)) << spot;
}

TEST(PackSync, TheFolderMustLieBelowThePackFolder) {
    FakeRelease release;
    // A complete release is on offer, so the refusals below can only come from the folder.
    release.publish("v1", {{"a.json", "a"}});
    const auto [packs, dest] = folders();
    const fs::path outside = packs.parent_path() / "mine";
    fs::create_directories(outside);
    fs::create_directories(packs);
    fs::create_directory_symlink(outside, packs / "linked");
    for (const fs::path& bad : {packs, outside, packs / ".." / "mine", fs::path("packs/layout"), packs / "linked",
                                packs / "linked" / "layout", packs / "layout" / "." / "x"}) {
        Sync sync = run_sync(release.link(), bad, packs);
        ASSERT_FALSE(sync.result) << bad;
        // The message repeats the path as the caller gave it, before sync_pack normalises it.
        EXPECT_EQ(sync.result.error(), "Thư mục gói không hợp lệ: " + bad.string());
    }
    EXPECT_EQ(run_sync(release.link(), dest, std::nullopt).result.error(),
              "Thư mục gói không hợp lệ: " + dest.string());
    // The folder is judged before the first request and before any directory is made, so a refusal
    // leaves no trace on the host or on disk.
    EXPECT_EQ(release.requests(), 0u);
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_FALSE(fs::exists(dest));
}

TEST(PackSync, ASecondSyncIntoAFolderIsRefusedWhileTheFirstRuns) {
    FakeRelease release;
    release.publish("v1", {{"a.json", "a"}});
    // Holds the answer back until release_stalls(), which keeps the first sync in the middle of
    // its download for as long as the test needs.
    release.set_asset(release_asset_name("a.json"), HttpResponse{.body = "a", .mode = HttpResponse::Mode::stall});
    const auto [packs, dest] = folders();
    std::thread first_run([&, dest = dest, packs = packs] {
        const Sync first = run_sync(release.link(), dest, packs);
        EXPECT_TRUE(first.result) << first.result.error();
    });
    // Waits up to 5 seconds (500 times 10 ms). Once a.json has been requested, the first sync is
    // certain to hold its claim on the folder.
    for (int i = 0; i < 500 && release.asked(release_asset_name("a.json")) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(release.asked(release_asset_name("a.json")), 1u);

    // The claim is made on the normalised path without a trailing slash, so both spellings meet
    // the same claim and the message names the same folder.
    for (const fs::path& same : {dest, fs::path(dest.string() + "/")}) {
        const Sync second = run_sync(release.link(), same, packs);
        ASSERT_FALSE(second.result) << same;
        EXPECT_EQ(second.result.error(), "Một lần tải khác đang chạy vào thư mục này: " + dest.string());
        EXPECT_TRUE(second.events.empty());
    }
    EXPECT_EQ(release.asked("manifest.json"), 1u) << "the refused syncs asked for nothing";
    // Has to come before the join, which would otherwise wait for a download that is still held
    // back.
    release.release_stalls();
    first_run.join();
    EXPECT_EQ(contents(dest / "a.json"), "a");
    // The folder is free again once the first sync ended.
    EXPECT_TRUE(run_sync(release.link(), dest, packs).result);
}

TEST(PackSync, BadLinksAndManifestsFailBeforeAnyFileIsTouched) {
    FakeRelease release;
    const auto [packs, dest] = folders();
    EXPECT_EQ(run_sync("https://example.org/a/releases/latest", dest, packs).result.error(),
              "Link release không hợp lệ (cần dạng .../releases/tag/<tag>)");
    EXPECT_FALSE(fs::exists(dest));
    EXPECT_EQ(release.requests(), 0u);

    write_test_file(dest / "a.json", "a");
    // Valid JSON without a files list does not parse as a manifest. The start event is sent after
    // parsing, so no event is expected either.
    release.set_asset("manifest.json", HttpResponse{.body = R"({"kind":"layout","version":"v1"})"});
    Sync sync = run_sync(release.link(), dest, packs);
    ASSERT_FALSE(sync.result);
    EXPECT_TRUE(sync.result.error().starts_with("manifest.json hỏng: ")) << sync.result.error();
    EXPECT_TRUE(sync.events.empty());
    EXPECT_EQ(contents(dest / "a.json"), "a");
}

TEST(PackSync, RedirectsAreFollowedOnlyToSecureOrLoopbackAddresses) {
    FakeRelease release;
    const auto [packs, dest] = folders();
    release.publish("v1", {{"a.json", "a"}});
    // The asset lives elsewhere on the same (loopback) host.
    release.set_asset("a.json",
                      HttpResponse{.status = 302, .headers = {{"Location", "/cdn/a?sig=1"}}, .reason = "Found"});
    // Answers are looked up with the query string included, so this key must equal the Location
    // above exactly.
    release.set("/cdn/a?sig=1", HttpResponse{.body = "a"});
    ASSERT_TRUE(run_sync(release.link(), dest, packs).result);
    EXPECT_EQ(contents(dest / "a.json"), "a");

    // Plain http to another host is refused at once, without contacting it or trying again.
    const std::string elsewhere = "http://example.invalid/manifest.json";
    release.set_asset("manifest.json",
                      HttpResponse{.status = 302, .headers = {{"Location", elsewhere}}, .reason = "Found"});
    release.forget();
    Sync refused = run_sync(release.link(), dest, packs);
    ASSERT_FALSE(refused.result);
    EXPECT_EQ(refused.result.error(), "Tải lỗi: địa chỉ không được phép (cần https): " + elsewhere);
    // Unlike a failed download, which is asked for four times, a refused address ends the sync at
    // the first answer.
    EXPECT_EQ(release.requests(), 1u);
    // The release link itself is judged the same way.
    EXPECT_EQ(
        run_sync("http://example.invalid/s/p/releases/tag/v1", dest, packs).result.error(),
        "Tải lỗi: địa chỉ không được phép (cần https): http://example.invalid/s/p/releases/download/v1/manifest.json");

    // A chain longer than five hops is not followed to its end.
    for (int hop = 0; hop < 7; ++hop)
        release.set("/hop" + std::to_string(hop),
                    HttpResponse{
                        .status = 302, .headers = {{"Location", "/hop" + std::to_string(hop + 1)}}, .reason = "Found"});
    // The manifest leads to /hop0 and on to /hop7, eight redirects in all. If they were all
    // followed, "{}" would arrive and the error would speak of a damaged manifest instead of a
    // 302.
    release.set("/hop7", HttpResponse{.body = "{}"});
    release.set_asset("manifest.json",
                      HttpResponse{.status = 302, .headers = {{"Location", "/hop0"}}, .reason = "Found"});
    Sync looping = run_sync(release.link(), dest, packs);
    ASSERT_FALSE(looping.result);
    // The message names the address first asked for, not the hop where following stopped.
    EXPECT_EQ(looping.result.error(), "Tải lỗi 302 Found — " + release.url_of("manifest.json"));
}

namespace {

struct WaitingReply : Reply {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<std::pair<bool, std::string>> answer;
    void resolve(JsonText value) override { finish(true, std::move(value.text)); }
    void reject(std::string message) override { finish(false, std::move(message)); }
    void finish(bool ok, std::string text) {
        std::lock_guard lock(mutex);
        // The first answer wins; a later resolve or reject does not replace it.
        if (!answer) answer.emplace(ok, std::move(text));
        cv.notify_all();
    }
    std::pair<bool, std::string> wait() {
        std::unique_lock lock(mutex);
        // The condition also covers an answer that came before the wait began. After 60 seconds
        // without one the caller gets a failed "no answer", so the test ends instead of hanging.
        cv.wait_for(lock, std::chrono::seconds(60), [&] { return answer.has_value(); });
        return answer.value_or(std::pair{false, std::string("no answer")});
    }
};

struct ListChannel : Channel {
    std::mutex mutex;
    std::vector<std::string> messages;
    void send(JsonText message) override {
        std::lock_guard lock(mutex);
        messages.push_back(std::move(message.text));
    }
};

}  // namespace

TEST(PackSyncCommand, SyncsIntoTheDataFoldersPacksAndReportsOnItsChannel) {
    FakeRelease release;
    release.publish("v4", {{"a.json", "a"}}, "element");
    const fs::path data_home = fs::absolute(fresh_test_dir());
    ::setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    // Read after XDG_DATA_HOME is set, so that the command and the test agree on a data folder
    // inside the test directory.
    const fs::path dest = local_data_dir().value() / "packs" / "element";

    CommandTable table;
    register_packsync_commands(table);
    const Command* command = table.find("sync_pack");
    ASSERT_NE(command, nullptr);
    auto channel = std::make_shared<ListChannel>();
    auto call = [&](Json args) {
        auto reply = std::make_shared<WaitingReply>();
        // The lookup returns the same channel whatever id it is given, so the number passed in
        // onEvent below has no meaning of its own.
        Args parsed(
            "sync_pack", std::move(args), [&](std::uint64_t) { return channel; }, command->spec);
        CommandContext context;
        command->answer_later(parsed, context, Answer(reply));
        // The answer may come after answer_later has returned. Waiting here keeps the arguments
        // and the context, both locals of this lambda, alive until then.
        return reply->wait();
    };

    auto done = call({{"releaseUrl", release.link()}, {"dest", dest.string()}, {"onEvent", {{"__kfChannel", 1}}}});
    // The reply carries JSON text, which is why the kind is still in quotes.
    EXPECT_EQ(done, (std::pair{true, std::string(R"("element")")}));
    EXPECT_EQ(contents(dest / "a.json"), "a");
    // The start, one file and the closing event. sync_pack sends the last of them before it
    // returns its result, so all three are there once the reply has arrived.
    EXPECT_EQ(channel->messages.size(), 3u);
    EXPECT_EQ(channel->messages.back(),
              R"({"kind":"done","downloaded":1,"removed":0,"kept":0,"version":"v4","pack_kind":"element"})");

    // A folder of the user's is refused; a call without its channel is answered too.
    const std::string home = (data_home / "Pictures").string();
    EXPECT_EQ(call({{"releaseUrl", release.link()}, {"dest", home}, {"onEvent", {{"__kfChannel", 1}}}}),
              (std::pair{false, "Thư mục gói không hợp lệ: " + home}));
    EXPECT_FALSE(call({{"releaseUrl", release.link()}, {"dest", dest.string()}}).first);
}
