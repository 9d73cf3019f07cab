#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "lib/async_lock.hpp"
#include "lib/dispatch.hpp"
#include "lib/own_thread.hpp"
#include "support/test_reply.hpp"

namespace kalemo {
namespace {

using kalemo::testing::TestReply;

struct Fixture : ::testing::Test {
    CommandTable table;
    Runtime runtime;
    Dispatcher dispatcher{table, runtime};

    std::shared_ptr<TestReply> call(std::string name, Json args) {
        auto reply = std::make_shared<TestReply>();
        bool known = dispatcher.dispatch_command(Request{std::move(name), std::move(args), reply, {}});
        if (!known) reply->reject("<unknown>");
        EXPECT_TRUE(reply->wait());
        return reply;
    }
};

CommandResult echo_path(const Args& args, CommandContext&) {
    KALEMO_TRY(path, args.string("path"));
    KALEMO_TRY(content, args.string("content"));
    return Json(path + "|" + content);
}

TEST_F(Fixture, NamesMatchExactly) {
    table.add({"save_project", RunOn::task, echo_path});
    for (const char* name : {"Save_project", "save_projects", "save_projec", "SAVE_PROJECT", ""}) {
        auto reply = call(name, Json::object());
        EXPECT_EQ(reply->text, "<unknown>") << name;
    }
    EXPECT_EQ(command_not_found("save_projectx"), "Command save_projectx not found");
}

TEST_F(Fixture, ArgumentFailuresNameTheFirstBadKey) {
    table.add({"save_project", RunOn::task, echo_path});
    struct Case {
        Json args;
        bool ok;
        std::string text;
    };
    const Case cases[] = {
        {Json{{"path", "/a"}, {"content", "x"}}, true, "\"/a|x\""},
        {Json{{"path", "/a"}}, false,
         "invalid args `content` for command `save_project`: command save_project missing required key content"},
        {Json::object(), false,
         "invalid args `path` for command `save_project`: command save_project missing required key path"},
        {Json{{"path", 5}, {"content", "x"}}, false,
         "invalid args `path` for command `save_project`: invalid type: integer `5`, expected a string"},
        {Json{{"path", nullptr}, {"content", "x"}}, false,
         "invalid args `path` for command `save_project`: invalid type: null, expected a string"},
    };
    for (const auto& c : cases) {
        auto reply = call("save_project", c.args);
        EXPECT_EQ(reply->ok, c.ok) << c.args.dump();
        EXPECT_EQ(reply->text, c.text) << c.args.dump();
    }
}

// Every argument is checked against its record before the command runs or is queued: a
// wrong type, a missing key, a NUL inside a path and an oversized text or list are refused
// at once, and the handler never sees them.
TEST_F(Fixture, ArgumentsAreCheckedAgainstTheirRecordsBeforeTheCommandRuns) {
    std::atomic<int> ran{0};
    auto handler = [&](const Args&, CommandContext&) -> CommandResult {
        ++ran;
        return JsonText::null();
    };
    for (const char* name : {"open_project", "import_files", "copy_files", "get_export_image", "save_project",
                             "stage_dropped", "read_layout_bg", "kho_set_legacy", "cache_info"})
        table.add(command(name, handler));
    const Json channel{{"__kfChannel", 1}};
    const std::string big(20u << 20, 'x');
    struct Case {
        const char* command;
        Json args;
        std::string failure;  // empty: the command runs
    };
    const Case cases[] = {
        {"open_project", Json{{"path", "/a/target.album"}}, ""},
        {"open_project", Json{{"path", std::string("/a/target.album\0.x", 18)}},
         "invalid args `path` for command `open_project`: a path with a NUL character inside"},
        {"open_project", Json{{"path", big}},
         "invalid args `path` for command `open_project`: a text of 20971520 bytes, expected at most 4096"},
        {"open_project", Json{{"path", Json::array()}},
         "invalid args `path` for command `open_project`: invalid type: sequence, expected a string"},
        {"open_project", Json::array(),
         "invalid args for command `open_project`: invalid type: sequence, expected a map"},
        {"open_project", Json(big),
         std::string("invalid args for command `open_project`: invalid type: string \"") + std::string(200, 'x') +
             "…\", expected a map"},
        {"import_files", Json{{"paths", big}, {"onEvent", channel}},
         "invalid args `paths` for command `import_files`: invalid type: string \"" + std::string(200, 'x') +
             "…\", expected a sequence"},
        {"import_files", Json{{"paths", Json::array({"/a", std::string("/b\0", 3)})}, {"onEvent", channel}},
         "invalid args `paths` for command `import_files`: a path with a NUL character inside"},
        {"import_files", Json{{"paths", Json::array({"/a"})}, {"onEvent", 5}},
         "invalid args `onEvent` for command `import_files`: invalid type: integer `5`, expected a channel"},
        {"import_files", Json{{"paths", Json(std::vector<int>(list_max_items + 1, 0))}, {"onEvent", channel}},
         "invalid args `paths` for command `import_files`: a sequence of 100001 items, expected at most 100000"},
        {"import_files", Json{{"paths", Json::array()}, {"onEvent", channel}}, ""},
        {"copy_files", Json{{"pairs", Json::array({Json::array({"/a", std::string("/b\0c", 4)})})}},
         "invalid args `pairs` for command `copy_files`: a path with a NUL character inside"},
        {"copy_files", Json{{"pairs", Json::array({Json::array({"/a"})})}},
         "invalid args `pairs` for command `copy_files`: invalid length 1, expected a tuple of size 2"},
        {"get_export_image", Json{{"path", "/a.jpg"}, {"maxPx", -1}},
         "invalid args `maxPx` for command `get_export_image`: invalid value: integer `-1`, expected u32"},
        {"get_export_image", Json{{"path", "/a.jpg"}, {"maxPx", nullptr}}, ""},
        {"save_project", Json{{"path", "/a.album"}, {"content", big}}, ""},
        {"save_project", Json{{"path", "/a.album"}, {"content", 1}},
         "invalid args `content` for command `save_project`: invalid type: integer `1`, expected a string"},
        {"stage_dropped", Json{{"files", "a.jpg"}},
         "invalid args `files` for command `stage_dropped`: invalid type: string \"a.jpg\", expected a sequence"},
        {"read_layout_bg", Json{{"folder", "/a"}, {"name", std::string("m\0.png", 6)}},
         "invalid args `name` for command `read_layout_bg`: a path with a NUL character inside"},
        {"read_layout_bg", Json{{"folder", "/a"}, {"name", std::string(251, 'n') + ".png"}}, ""},
        {"read_layout_bg", Json{{"folder", "/a"}, {"name", std::string(252, 'n') + ".png"}},
         "invalid args `name` for command `read_layout_bg`: a text of 256 bytes, expected at most 255"},
        {"read_layout_bg", Json{{"folder", "/a"}},
         "invalid args `name` for command `read_layout_bg`: command read_layout_bg missing required key name"},
        {"kho_set_legacy", Json{{"kind", "layout"}, {"dir", std::string("/x\0", 3)}},
         "invalid args `dir` for command `kho_set_legacy`: a path with a NUL character inside"},
        {"kho_set_legacy", Json{{"kind", "layout"}}, ""},
        {"cache_info", Json::object(), ""},
        {"cache_info", Json(3), "invalid args for command `cache_info`: invalid type: integer `3`, expected a map"},
    };
    int runs = 0;
    for (const auto& c : cases) {
        auto reply = call(c.command, c.args);
        if (c.failure.empty()) {
            EXPECT_TRUE(reply->ok) << c.command << ": " << reply->text;
            ++runs;
        } else {
            EXPECT_FALSE(reply->ok) << c.command;
            EXPECT_EQ(reply->text, c.failure) << c.command;
        }
        EXPECT_EQ(ran.load(), runs) << c.command << ": the handler ran for a refused call";
    }
}

TEST(Args, ArgumentKinds) {
    Json object = Json::parse(R"({"a": 1600, "b": 1600.5, "c": -1, "d": 4294967296, "e": null,
        "s": ["x", "y"], "bad": ["x", 2], "p": [["a", "b"]], "p3": [["a", "b", "c"]], "t": "text"})");
    Args args("get_export_image", object);
    EXPECT_EQ(args.optional_u32("a").value(), 1600u);
    EXPECT_EQ(args.optional_u32("e").value(), std::nullopt);
    EXPECT_EQ(args.optional_u32("absent").value(), std::nullopt);
    EXPECT_EQ(args.optional_u32("b").error(),
              "invalid args `b` for command `get_export_image`: invalid type: floating point `1600.5`, expected u32");
    EXPECT_EQ(args.optional_u32("c").error(),
              "invalid args `c` for command `get_export_image`: invalid value: integer `-1`, expected u32");
    EXPECT_EQ(args.optional_u32("d").error(),
              "invalid args `d` for command `get_export_image`: invalid value: integer `4294967296`, expected u32");
    EXPECT_EQ(args.optional_string("absent").value(), std::nullopt);
    EXPECT_EQ(args.optional_string("e").value(), std::nullopt);
    EXPECT_EQ(args.optional_string("t").value(), "text");
    EXPECT_EQ(args.strings("s").value(), (std::vector<std::string>{"x", "y"}));
    EXPECT_FALSE(args.strings("bad").has_value());
    EXPECT_FALSE(args.strings("absent").has_value());
    EXPECT_EQ(args.string_pairs("p").value().at(0), (std::pair<std::string, std::string>{"a", "b"}));
    EXPECT_EQ(args.string_pairs("p3").error(),
              "invalid args `p3` for command `get_export_image`: invalid length 3, expected a tuple of size 2");
    EXPECT_FALSE(args.channel("t").has_value());
}

TEST_F(Fixture, AListedCommandReadsOnlyTheKeysOfItsArgumentRecord) {
    // save_project's record lists `path` and `content`; a handler reading anything else is a
    // fault of the handler, reported as the call's failure.
    table.add(command("save_project", [](const Args& args, CommandContext&) -> CommandResult {
        KALEMO_TRY(path, args.string("path"));
        KALEMO_TRY(other, args.optional_string("title"));
        return Json(path + (other ? *other : ""));
    }));
    auto reply = call("save_project", Json{{"path", "/a"}, {"content", "x"}, {"title", "t"}});
    EXPECT_FALSE(reply->ok);
    EXPECT_EQ(reply->text,
              "invalid args `title` for command `save_project`: the command's argument record has no such key");
}

TEST(CommandList, RowsGiveRunModesAndHandlersMustFitThem) {
    const Command save = command("save_project", [](const Args&, CommandContext&) -> CommandResult { return Json(1); });
    EXPECT_EQ(save.run, RunOn::task);
    EXPECT_TRUE(save.finish_before_exit);
    ASSERT_NE(save.spec, nullptr);
    EXPECT_EQ(save.spec->answer, "null");
    CommandTable table;
    // A name the list lacks, and a handler of the wrong kind for its row, are refused.
    EXPECT_FALSE(
        table.add(command("no_such_command", [](const Args&, CommandContext&) -> CommandResult { return Json(1); })));
    EXPECT_FALSE(table.add(command("kho_sync", [](const Args&, CommandContext&) -> CommandResult { return Json(1); })));
    EXPECT_FALSE(table.add(command("save_project", LaterHandler([](const Args&, CommandContext&, Answer) {}))));
    EXPECT_TRUE(table.add(save));
    EXPECT_EQ(table.names(), std::vector<std::string>{"save_project"});
    EXPECT_EQ(find_command_spec("save_projec"), nullptr);
    for (const CommandSpec& spec : command_list()) EXPECT_EQ(find_command_spec(spec.name), &spec);
}

TEST(CommandAdaptors, StringArgumentsInOrderAndTheAnswerOfEachResultKind) {
    CommandContext ctx;
    const Args args("read_layout_sibling", Json{{"path", "/a/b.json"}, {"name", "Ảnh \"1\""}, {"n", 5}},
                    ChannelOpener{}, find_command_spec("read_layout_sibling"));
    auto joined = string_args_command(
        [](const std::string& path, const std::string& name) { return path + "|" + name; }, "path", "name");
    EXPECT_EQ(joined(args, ctx)->text, R"("/a/b.json|Ảnh \"1\"")");
    // The first key that does not read fails the call with the reader's text, before the step runs.
    int ran = 0;
    auto counted = [&ran](const auto&...) { return ++ran, std::string(); };
    EXPECT_EQ(string_args_command(counted, "path", "folder")(args, ctx).error(),
              "invalid args `folder` for command `read_layout_sibling`: the command's argument record has no such key");
    const Args plain("x", Json{{"path", "/p"}, {"n", 5}});
    EXPECT_EQ(string_args_command(counted, "path", "n")(plain, ctx).error(), plain.string("n").error());
    EXPECT_EQ(string_args_command(counted, "gone")(plain, ctx).error(), plain.missing("gone"));
    EXPECT_EQ(ran, 0);

    using Failing = std::expected<std::uint64_t, std::string>;
    EXPECT_EQ(answer_of(Failing(std::unexpected("disk full"))).error(), "disk full");
    EXPECT_EQ(answer_of(Failing(7))->text, "7");
    EXPECT_EQ(answer_of(std::expected<void, std::string>())->text, "null");
    EXPECT_EQ(answer_of(std::expected<std::optional<std::string>, std::string>(std::nullopt))->text, "null");
    EXPECT_EQ(answer_of(std::optional<std::string>("u"))->text, "\"u\"");
    EXPECT_EQ(answer_of(std::vector<std::string>{"a", "b"})->text, R"(["a","b"])");

    CommandTable table;
    add_commands(table, {{"open_folder", string_args_command(counted, "path")}, {"no_such_command", joined}});
    EXPECT_EQ(table.names(), std::vector<std::string>{"open_folder"});  // a name the list lacks is refused
    EXPECT_EQ(table.find("open_folder")->run, find_command_spec("open_folder")->run);
}

TEST_F(Fixture, HandlerExceptionsBecomeFailureTexts) {
    table.add({"boom", RunOn::main,
               [](const Args&, CommandContext&) -> CommandResult { throw std::runtime_error("disk on fire"); }});
    auto reply = call("boom", Json::object());
    EXPECT_FALSE(reply->ok);
    EXPECT_EQ(reply->text, "disk on fire");
    EXPECT_EQ(reply->answers, 1);
}

// Slow task commands must not hold back quick ones sent after them, and many
// concurrent long commands (more than the task pool has threads) all finish.
TEST_F(Fixture, ManyLongCommandsFinishWithoutStarvingOthers) {
    std::atomic<int> running{0};
    std::mutex gate_mutex;
    std::condition_variable gate_cv;
    bool open = false;
    table.add({"slow_blocking", RunOn::blocking, [&](const Args&, CommandContext&) -> CommandResult {
                   ++running;
                   std::unique_lock lock(gate_mutex);
                   gate_cv.wait(lock, [&] { return open; });
                   return JsonText::null();
               }});
    table.add({"file_mtime_ms", RunOn::main, [](const Args&, CommandContext&) -> CommandResult { return Json(1); }});
    table.add({"quick_task", RunOn::task, [](const Args&, CommandContext&) -> CommandResult { return Json(2); }});

    const int slow_count = static_cast<int>(Runtime::task_threads()) + 4;
    std::vector<std::shared_ptr<TestReply>> slow;
    for (int i = 0; i < slow_count; ++i) {
        slow.push_back(std::make_shared<TestReply>());
        ASSERT_TRUE(dispatcher.dispatch_command(Request{"slow_blocking", Json::object(), slow.back(), {}}));
    }
    EXPECT_EQ(call("file_mtime_ms", Json::object())->text, "1");
    EXPECT_EQ(call("quick_task", Json::object())->text, "2");
    {
        std::lock_guard lock(gate_mutex);
        open = true;
    }
    gate_cv.notify_all();
    for (auto& r : slow) {
        ASSERT_TRUE(r->wait());
        EXPECT_TRUE(r->ok);
    }
}

TEST_F(Fixture, ExitWaitsForGuardedCommandsAndThenRefusesNewOnes) {
    std::atomic<bool> finished{false};
    Command save{"save_project", RunOn::task, [&](const Args&, CommandContext&) -> CommandResult {
                     std::this_thread::sleep_for(std::chrono::milliseconds(200));
                     finished = true;
                     return JsonText::null();
                 }};
    save.finish_before_exit = true;
    table.add(save);
    auto reply = std::make_shared<TestReply>();
    ASSERT_TRUE(dispatcher.dispatch_command(Request{"save_project", Json::object(), reply, {}}));
    dispatcher.stop_accepting();
    EXPECT_TRUE(runtime.wait_for_guarded(std::chrono::seconds(5)));
    EXPECT_TRUE(finished);
    auto late = call("save_project", Json::object());
    EXPECT_FALSE(late->ok);
    EXPECT_EQ(late->text, "The program is closing");
}

TEST(Runtime, AtTheEndQueuedWorkIsDroppedAndRunningWorkFinishes) {
    Runtime runtime;
    std::atomic<int> started{0}, finished{0};
    std::mutex gate_mutex;
    std::condition_variable gate_cv;
    bool open = false;
    const int running = static_cast<int>(Runtime::blocking_threads());
    for (int i = 0; i < running + 50; ++i)
        runtime.post_blocking([&] {
            ++started;
            std::unique_lock lock(gate_mutex);
            gate_cv.wait(lock, [&] { return open; });
            ++finished;
        });
    while (started.load() < running) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::lock_guard lock(gate_mutex);
        open = true;
        gate_cv.notify_all();
    });
    EXPECT_TRUE(runtime.abandon_queued_and_join(std::chrono::seconds(60)));
    opener.join();
    EXPECT_EQ(finished.load(), running);
    EXPECT_EQ(started.load(), running);
}

// A pool thread that never comes back (a read stuck on a device or a hung disk) must not
// keep the process alive: the join gives up and says so.
TEST(Runtime, EndingGivesUpOnWorkThatNeverReturns) {
    Runtime runtime;
    auto gate = std::make_shared<std::promise<void>>();
    auto started = std::make_shared<std::promise<void>>();
    runtime.post_task([opened = gate->get_future().share(), started] {
        started->set_value();
        opened.wait();
    });
    started->get_future().wait();
    EXPECT_FALSE(runtime.abandon_queued_and_join(std::chrono::milliseconds(200)));
    gate->set_value();  // lets the abandoned pool end before the test's process does
}

// A command that answers later returns at once; its answer comes from whatever finishes the
// work, once, and an answer dropped uncalled still rejects the request.
TEST_F(Fixture, ACommandAnswersLaterFromAnotherThread) {
    auto lock = AsyncLock::make();
    auto held = std::make_shared<AsyncLock::Held>(lock->acquire_blocking());
    std::atomic<int> handlers_returned{0};
    table.add(
        {.name = "wait_for_lock", .run = RunOn::task, .answer_later = [&](const Args&, CommandContext&, Answer answer) {
             lock->acquire([answer](AsyncLock::Held) {
                 answer(Json("got it"));
                 answer(std::unexpected(std::string("a second answer is ignored")));
             });
             ++handlers_returned;
         }});
    table.add({.name = "forgets", .run = RunOn::main, .answer_later = [](const Args&, CommandContext&, Answer) {}});
    // More waiters than the task pool has threads: none of them holds one.
    std::vector<std::shared_ptr<TestReply>> waiting;
    for (std::size_t n = 0; n < 2 * Runtime::task_threads(); ++n) {
        auto reply = std::make_shared<TestReply>();
        ASSERT_TRUE(dispatcher.dispatch_command(Request{"wait_for_lock", Json::object(), reply, {}}));
        waiting.push_back(reply);
    }
    table.add({"quick", RunOn::task, [](const Args&, CommandContext&) -> CommandResult { return Json(1); }});
    EXPECT_EQ(call("quick", Json::object())->text, "1");
    for (auto& reply : waiting) EXPECT_FALSE(reply->answered);
    held.reset();
    for (auto& reply : waiting) {
        ASSERT_TRUE(reply->wait());
        EXPECT_TRUE(reply->ok);
        EXPECT_EQ(reply->text, "\"got it\"");
        EXPECT_EQ(reply->answers, 1);
    }
    EXPECT_EQ(handlers_returned.load(), static_cast<int>(waiting.size()));
    auto forgotten = call("forgets", Json::object());
    EXPECT_FALSE(forgotten->ok);
}

TEST(AsyncLock, WaitersGetTheLockInTurnAndOneAtATime) {
    auto lock = AsyncLock::make();
    std::vector<int> order;
    std::vector<AsyncLock::Held> handles;
    handles.reserve(3);  // the callbacks push while an element releases
    for (int n = 0; n < 3; ++n)
        lock->acquire([&, n](AsyncLock::Held held) {
            order.push_back(n);
            handles.push_back(std::move(held));
        });
    EXPECT_EQ(order, std::vector<int>{0});
    handles.front().release();
    EXPECT_EQ(order, (std::vector<int>{0, 1}));
    handles.back().release();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    handles.clear();
    bool free_again = false;
    lock->acquire([&](AsyncLock::Held) { free_again = true; });
    EXPECT_TRUE(free_again);
}

TEST(OwnThreads, TheExitWaitSeesThreadsUntilTheyEnd) {
    std::promise<void> release;
    auto released = release.get_future().share();
    start_own_thread([released] { released.wait(); });
    EXPECT_FALSE(wait_for_own_threads(std::chrono::milliseconds(0)));
    release.set_value();
    EXPECT_TRUE(wait_for_own_threads(std::chrono::seconds(60)));
}

}  // namespace
}  // namespace kalemo
