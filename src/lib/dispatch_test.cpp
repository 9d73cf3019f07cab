/*
 * Runs the dispatcher on a real runtime and checks the exact texts the page would receive, using a
 * reply object that can be waited on. The first tests cover name lookup and argument checking, the
 * middle ones the command list and the adaptors that build handlers, and the last ones the timing
 * of pools, exit, late answers, locks and threads. The timing tests hold work at a gate or a lock,
 * look at the state while it is held, and then release it, so they depend little on how fast the
 * machine is.
 */
#include <fmt/format.h>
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

// The dispatcher keeps references to the table and the runtime, so both are declared before it and
// outlive it. A test fills the table first and then sends its calls. Each test gets its own
// fixture, so commands added in one are not seen in another.
struct Fixture : ::testing::Test {
    CommandTable table;
    Runtime runtime;
    Dispatcher dispatcher{table, runtime};

    // Sends one request and blocks until it is answered, so the same helper serves main-thread and
    // pool commands. An unknown name leaves the reply untouched, so it is rejected here with a
    // marker; otherwise the wait would have nothing to end it. A command held at a closed gate
    // must not be sent this way, as the test could then never open the gate.
    std::shared_ptr<TestReply> call(std::string name, Json args) {
        auto reply = std::make_shared<TestReply>();
        bool known = dispatcher.dispatch_command(Request{std::move(name), std::move(args), reply, {}});
        if (!known) reply->reject("<unknown>");
        EXPECT_TRUE(reply->wait());
        return reply;
    }
};

// The keys are read in order and the first failed read returns its text, so an empty object is
// reported for `path` and not for `content`. The joined text is answered as a JSON string, which
// is why the tests expect it with quotes around it.
CommandResult echo_path(const Args& args, CommandContext&) {
    KALEMO_TRY(path, args.string("path"));
    KALEMO_TRY(content, args.string("content"));
    return Json(path + "|" + content);
}

TEST_F(Fixture, NamesMatchExactly) {
    table.add({"save_project", RunOn::task, echo_path});
    // The near misses are another case of one letter, one letter too many, one too few, all
    // capitals, and no name. The empty arguments play no part, since the lookup fails before they
    // are looked at.
    for (const char* name : {"Save_project", "save_projects", "save_projec", "SAVE_PROJECT", ""}) {
        auto reply = call(name, Json::object());
        EXPECT_EQ(reply->text, "<unknown>") << name;
    }
    EXPECT_EQ(command_not_found("save_projectx"), "Không có lệnh save_projectx");
}

TEST_F(Fixture, ArgumentFailuresNameTheFirstBadKey) {
    // A row written by hand like this one carries no argument record, so the dispatcher checks
    // nothing beforehand and the failures below come from the handler's own reads.
    table.add({"save_project", RunOn::task, echo_path});
    struct Case {
        Json args;
        bool ok;
        std::string text;
    };
    const Case cases[] = {
        {Json{{"path", "/a"}, {"content", "x"}}, true, "\"/a|x\""},
        {Json{{"path", "/a"}}, false,
         "Tham số `content` của lệnh `save_project` không hợp lệ: thiếu tham số bắt buộc này"},
        {Json::object(), false, "Tham số `path` của lệnh `save_project` không hợp lệ: thiếu tham số bắt buộc này"},
        {Json{{"path", 5}, {"content", "x"}}, false,
         "Tham số `path` của lệnh `save_project` không hợp lệ: sai kiểu: số nguyên `5`, cần một chuỗi"},
        {Json{{"path", nullptr}, {"content", "x"}}, false,
         "Tham số `path` của lệnh `save_project` không hợp lệ: sai kiểu: null, cần một chuỗi"},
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
    // Atomic because some of these commands run on a pool thread while the test thread reads the
    // count.
    std::atomic<int> ran{0};
    auto handler = [&](const Args&, CommandContext&) -> CommandResult {
        ++ran;
        return JsonText::null();
    };
    for (const char* name : {"open_project", "import_files", "copy_files", "get_export_image", "save_project",
                             "stage_dropped", "read_layout_bg", "kho_set_legacy", "cache_info"})
        table.add(command(name, handler));
    const Json channel{{"__kfChannel", 1}};
    // 20 << 20 is 20971520 bytes, the length quoted in the refusal of `path`. The same text is
    // accepted further down as the `content` of `save_project`, so the limit belongs to the key
    // and not to the request as a whole.
    const std::string big(20u << 20, 'x');
    // The expected failure is compared whole, so a case also fixes which check comes first. The
    // list of 100001 zeros holds no paths at all, yet it is refused for its length, which shows
    // that the size is checked before the items. A long value of the wrong type is quoted only up
    // to its first 200 characters, so a refusal stays short even for a huge argument.
    struct Case {
        const char* command;
        Json args;
        std::string failure;  // empty: the command runs
    };
    // Texts with a NUL inside are built with an explicit length, because a plain literal would be
    // cut at the NUL and the case would test an ordinary path: "/a/target.album" is 15 bytes, and
    // the NUL and ".x" make 18. The two long names sit on either side of the limit: 251 + 4 = 255
    // bytes is accepted, and 252 + 4 = 256 is refused.
    const Case cases[] = {
        {"open_project", Json{{"path", "/a/target.album"}}, ""},
        {"open_project", Json{{"path", std::string("/a/target.album\0.x", 18)}},
         "Tham số `path` của lệnh `open_project` không hợp lệ: đường dẫn chứa ký tự NUL"},
        {"open_project", Json{{"path", big}},
         "Tham số `path` của lệnh `open_project` không hợp lệ: chuỗi dài 20971520 byte, tối đa 4096 byte"},
        {"open_project", Json{{"path", Json::array()}},
         "Tham số `path` của lệnh `open_project` không hợp lệ: sai kiểu: danh sách, cần một chuỗi"},
        {"open_project", Json::array(),
         "Tham số của lệnh `open_project` không hợp lệ: sai kiểu: danh sách, cần một đối tượng"},
        {"open_project", Json(big),
         std::string("Tham số của lệnh `open_project` không hợp lệ: sai kiểu: chuỗi \"") + std::string(200, 'x') +
             "…\", cần một đối tượng"},
        {"import_files", Json{{"paths", big}, {"onEvent", channel}},
         "Tham số `paths` của lệnh `import_files` không hợp lệ: sai kiểu: chuỗi \"" + std::string(200, 'x') +
             "…\", cần một danh sách"},
        {"import_files", Json{{"paths", Json::array({"/a", std::string("/b\0", 3)})}, {"onEvent", channel}},
         "Tham số `paths` của lệnh `import_files` không hợp lệ: đường dẫn chứa ký tự NUL"},
        {"import_files", Json{{"paths", Json::array({"/a"})}, {"onEvent", 5}},
         "Tham số `onEvent` của lệnh `import_files` không hợp lệ: sai kiểu: số nguyên `5`, cần một kênh"},
        {"import_files", Json{{"paths", Json(std::vector<int>(list_max_items + 1, 0))}, {"onEvent", channel}},
         "Tham số `paths` của lệnh `import_files` không hợp lệ: danh sách 100001 phần tử, tối đa 100000 phần tử"},
        {"import_files", Json{{"paths", Json::array()}, {"onEvent", channel}}, ""},
        {"copy_files", Json{{"pairs", Json::array({Json::array({"/a", std::string("/b\0c", 4)})})}},
         "Tham số `pairs` của lệnh `copy_files` không hợp lệ: đường dẫn chứa ký tự NUL"},
        {"copy_files", Json{{"pairs", Json::array({Json::array({"/a"})})}},
         "Tham số `pairs` của lệnh `copy_files` không hợp lệ: sai độ dài: 1 phần tử, cần một cặp hai giá trị"},
        {"get_export_image", Json{{"path", "/a.jpg"}, {"maxPx", -1}},
         "Tham số `maxPx` của lệnh `get_export_image` không hợp lệ: giá trị không hợp lệ: số nguyên `-1`, cần một số "
         "nguyên từ 0 đến 4294967295"},
        {"get_export_image", Json{{"path", "/a.jpg"}, {"maxPx", nullptr}}, ""},
        {"save_project", Json{{"path", "/a.album"}, {"content", big}}, ""},
        {"save_project", Json{{"path", "/a.album"}, {"content", 1}},
         "Tham số `content` của lệnh `save_project` không hợp lệ: sai kiểu: số nguyên `1`, cần một chuỗi"},
        {"stage_dropped", Json{{"files", "a.jpg"}},
         "Tham số `files` của lệnh `stage_dropped` không hợp lệ: sai kiểu: chuỗi \"a.jpg\", cần một danh sách"},
        {"read_layout_bg", Json{{"folder", "/a"}, {"name", std::string("m\0.png", 6)}},
         "Tham số `name` của lệnh `read_layout_bg` không hợp lệ: đường dẫn chứa ký tự NUL"},
        {"read_layout_bg", Json{{"folder", "/a"}, {"name", std::string(251, 'n') + ".png"}}, ""},
        {"read_layout_bg", Json{{"folder", "/a"}, {"name", std::string(252, 'n') + ".png"}},
         "Tham số `name` của lệnh `read_layout_bg` không hợp lệ: tên quá dài: 256 byte, tối đa 255 byte"},
        {"read_layout_bg", Json{{"folder", "/a"}},
         "Tham số `name` của lệnh `read_layout_bg` không hợp lệ: thiếu tham số bắt buộc này"},
        {"kho_set_legacy", Json{{"kind", "layout"}, {"dir", std::string("/x\0", 3)}},
         "Tham số `dir` của lệnh `kho_set_legacy` không hợp lệ: đường dẫn chứa ký tự NUL"},
        {"kho_set_legacy", Json{{"kind", "layout"}}, ""},
        {"cache_info", Json::object(), ""},
        {"cache_info", Json(3),
         "Tham số của lệnh `cache_info` không hợp lệ: sai kiểu: số nguyên `3`, cần một đối tượng"},
    };
    // Counts the cases that should have reached the handler. Comparing it with the handler's own
    // count after every case, and not once at the end, ties a stray run to the command that caused
    // it. The reply has been waited for by then, so the handler's increment is already visible.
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

// A value every argument type takes.
Json fitting_value(ArgType type) {
    // An empty list fits the four list types because it has no items that could be of the wrong
    // kind. The default covers text, path, name and long text, where a single letter stays well
    // inside the limits for short texts and names.
    switch (type) {
        case ArgType::texts:
        case ArgType::paths:
        case ArgType::path_pairs:
        case ArgType::records: return Json::array();
        case ArgType::channel: return Json{{"__kfChannel", 1}};
        case ArgType::u32:
        case ArgType::number: return Json(1);
        default: return Json("a");
    }
}

// Whatever command the page calls, a missing, mistyped or oversized argument is answered in
// the program's language and names the argument, so the user reads what went wrong.
TEST(ArgumentFailures, EveryCommandNamesTheArgumentInTheProgramsLanguage) {
    // Longer than both short limits, 4096 bytes for a text or path and 255 for a name, so one
    // value serves the three types. Long texts have a limit of their own per key and are left out
    // of this check.
    const std::string big(5000, 'x');
    int checked = 0;
    for (const CommandSpec& spec : command_list()) {
        Json fitting = Json::object();
        for (const ArgKey& key : spec.args) fitting[std::string(key.key)] = fitting_value(key.type);
        // The unaltered record has to pass first. After that only one key is changed at a time, so
        // a failure below can be put down to that key.
        ASSERT_EQ(argument_failure(spec, fitting), std::nullopt) << spec.name;
        for (const ArgKey& key : spec.args) {
            const std::string name(key.key);
            const std::string prefix = fmt::format("Tham số `{}` của lệnh `{}` không hợp lệ: ", key.key, spec.name);
            Json args = fitting;
            // A boolean suits none of the argument types, so one value tests them all. The
            // comparison stops after "cần một " because the words that follow depend on the type
            // that was expected.
            args[name] = true;
            const std::string wrong = argument_failure(spec, args).value_or("");
            EXPECT_TRUE(wrong.starts_with(prefix + "sai kiểu: giá trị logic `true`, cần một ")) << wrong;
            if (key.type == ArgType::text || key.type == ArgType::path || key.type == ArgType::name) {
                args[name] = big;
                const std::string too_long = key.type == ArgType::name ? "tên quá dài: 5000 byte, tối đa 255 byte"
                                                                       : "chuỗi dài 5000 byte, tối đa 4096 byte";
                EXPECT_EQ(argument_failure(spec, args), prefix + too_long) << spec.name << " " << name;
            }
            // Leaving out an optional key is allowed, so only required keys go on to the
            // missing-argument check and are counted.
            if (key.optional) continue;
            args.erase(name);
            EXPECT_EQ(argument_failure(spec, args), prefix + "thiếu tham số bắt buộc này") << spec.name << " " << name;
            ++checked;
        }
    }
    // Without a lower bound the test would also pass on an empty command list, as the loops would
    // then check nothing.
    EXPECT_GT(checked, 50);
}

TEST(Args, ArgumentKinds) {
    Json object = Json::parse(R"({"a": 1600, "b": 1600.5, "c": -1, "d": 4294967296, "e": null,
        "s": ["x", "y"], "bad": ["x", 2], "p": [["a", "b"]], "p3": [["a", "b", "c"]], "t": "text"})");
    // No record is given here, so any key of the object may be read and only the readers
    // themselves are tested. The numbers mark the edges of an unsigned 32-bit value: 4294967296 is
    // one more than the largest, and -1 is one less than the smallest. Both are whole numbers out
    // of range and are reported as invalid values, while 1600.5 is reported as the wrong type. A
    // null and an absent key both read as no value.
    Args args("get_export_image", object);
    EXPECT_EQ(args.optional_u32("a").value(), 1600u);
    EXPECT_EQ(args.optional_u32("e").value(), std::nullopt);
    EXPECT_EQ(args.optional_u32("absent").value(), std::nullopt);
    EXPECT_EQ(args.optional_u32("b").error(),
              "Tham số `b` của lệnh `get_export_image` không hợp lệ: sai kiểu: số thực `1600.5`, cần một số nguyên từ "
              "0 đến 4294967295");
    EXPECT_EQ(args.optional_u32("c").error(),
              "Tham số `c` của lệnh `get_export_image` không hợp lệ: giá trị không hợp lệ: số nguyên `-1`, cần một số "
              "nguyên từ 0 đến 4294967295");
    EXPECT_EQ(args.optional_u32("d").error(),
              "Tham số `d` của lệnh `get_export_image` không hợp lệ: giá trị không hợp lệ: số nguyên `4294967296`, cần "
              "một số nguyên từ 0 đến 4294967295");
    EXPECT_EQ(args.optional_string("absent").value(), std::nullopt);
    EXPECT_EQ(args.optional_string("e").value(), std::nullopt);
    EXPECT_EQ(args.optional_string("t").value(), "text");
    EXPECT_EQ(args.strings("s").value(), (std::vector<std::string>{"x", "y"}));
    // One wrong item, the number 2, fails the whole list; the good item before it is not returned.
    EXPECT_FALSE(args.strings("bad").has_value());
    EXPECT_FALSE(args.strings("absent").has_value());
    EXPECT_EQ(args.string_pairs("p").value().at(0), (std::pair<std::string, std::string>{"a", "b"}));
    EXPECT_EQ(args.string_pairs("p3").error(),
              "Tham số `p3` của lệnh `get_export_image` không hợp lệ: sai độ dài: 3 phần tử, cần một cặp hai giá trị");
    EXPECT_FALSE(args.channel("t").has_value());
}

TEST_F(Fixture, AListedCommandReadsOnlyTheKeysOfItsArgumentRecord) {
    // save_project's record lists `path` and `content`; a handler reading anything else is a
    // fault of the handler, reported as the call's failure.
    table.add(command("save_project", [](const Args& args, CommandContext&) -> CommandResult {
        KALEMO_TRY(path, args.string("path"));
        // The call does send a `title`, so the failure is not about a missing value. An optional
        // read gives nothing for an absent key, but it still fails for a key outside the record,
        // and KALEMO_TRY passes that failure on as the answer.
        KALEMO_TRY(other, args.optional_string("title"));
        return Json(path + (other ? *other : ""));
    }));
    auto reply = call("save_project", Json{{"path", "/a"}, {"content", "x"}, {"title", "t"}});
    EXPECT_FALSE(reply->ok);
    EXPECT_EQ(reply->text, "Tham số `title` của lệnh `save_project` không hợp lệ: lệnh không có tham số này");
}

TEST(CommandList, RowsGiveRunModesAndHandlersMustFitThem) {
    // Only a name and a handler are given; the run mode, the exit wait and the answer type checked
    // below are filled in from the list's row for that name.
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
    // The three refused additions left nothing behind, and the accepted one is present once.
    EXPECT_EQ(table.names(), std::vector<std::string>{"save_project"});
    EXPECT_EQ(find_command_spec("save_projec"), nullptr);
    // Comparing addresses and not names shows that a lookup returns the list's own row. If two
    // rows shared a name, one of them would fail here.
    for (const CommandSpec& spec : command_list()) EXPECT_EQ(find_command_spec(spec.name), &spec);
}

TEST(CommandAdaptors, StringArgumentsInOrderAndTheAnswerOfEachResultKind) {
    CommandContext ctx;
    // These arguments carry a record, so a key outside it is refused whatever the object holds.
    // The later `plain` has none, so its failures are about the values: `n` is a number where a
    // string is needed, and `gone` is absent.
    const Args args("read_layout_sibling", Json{{"path", "/a/b.json"}, {"name", "Ảnh \"1\""}, {"n", 5}},
                    ChannelOpener{}, find_command_spec("read_layout_sibling"));
    auto joined = string_args_command(
        [](const std::string& path, const std::string& name) { return path + "|" + name; }, "path", "name");
    EXPECT_EQ(joined(args, ctx)->text, R"("/a/b.json|Ảnh \"1\"")");
    // The first key that does not read fails the call with the reader's text, before the step runs.
    int ran = 0;
    // Takes any number of arguments, so it can stand behind one key or two. It counts its calls,
    // and the count must still be 0 after the three failing reads, even where `path` itself was
    // read without trouble.
    auto counted = [&ran](const auto&...) { return ++ran, std::string(); };
    EXPECT_EQ(string_args_command(counted, "path", "folder")(args, ctx).error(),
              "Tham số `folder` của lệnh `read_layout_sibling` không hợp lệ: lệnh không có tham số này");
    const Args plain("x", Json{{"path", "/p"}, {"n", 5}});
    EXPECT_EQ(string_args_command(counted, "path", "n")(plain, ctx).error(), plain.string("n").error());
    EXPECT_EQ(string_args_command(counted, "gone")(plain, ctx).error(), plain.missing("gone"));
    EXPECT_EQ(ran, 0);

    using Failing = std::expected<std::uint64_t, std::string>;
    // A failure keeps its text unchanged and a value becomes JSON text: 7 gives `7`, and a string
    // gains quotes. Success without a value and an empty optional both give `null`, so the page
    // cannot tell these two apart.
    EXPECT_EQ(answer_of(Failing(std::unexpected("disk full"))).error(), "disk full");
    EXPECT_EQ(answer_of(Failing(7))->text, "7");
    EXPECT_EQ(answer_of(std::expected<void, std::string>())->text, "null");
    EXPECT_EQ(answer_of(std::expected<std::optional<std::string>, std::string>(std::nullopt))->text, "null");
    EXPECT_EQ(answer_of(std::optional<std::string>("u"))->text, "\"u\"");
    EXPECT_EQ(answer_of(std::vector<std::string>{"a", "b"})->text, R"(["a","b"])");

    CommandTable table;
    // One refused entry does not stop the others in the same call from being added.
    add_commands(table, {{"open_folder", string_args_command(counted, "path")}, {"no_such_command", joined}});
    EXPECT_EQ(table.names(), std::vector<std::string>{"open_folder"});  // a name the list lacks is refused
    EXPECT_EQ(table.find("open_folder")->run, find_command_spec("open_folder")->run);
}

TEST_F(Fixture, HandlerExceptionsBecomeFailureTexts) {
    // Run on the main thread, the handler throws inside dispatch_command itself. If the exception
    // were not caught there, it would reach the test and not the reply. The count of answers shows
    // that the failure is reported once.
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
    // Each call waits at the gate until the test opens it. The gate stays open from then on, so
    // calls that only get a thread afterwards pass straight through, even if the blocking pool has
    // fewer threads than there are calls.
    table.add({"slow_blocking", RunOn::blocking, [&](const Args&, CommandContext&) -> CommandResult {
                   ++running;
                   std::unique_lock lock(gate_mutex);
                   gate_cv.wait(lock, [&] { return open; });
                   return JsonText::null();
               }});
    table.add({"file_mtime_ms", RunOn::main, [](const Args&, CommandContext&) -> CommandResult { return Json(1); }});
    table.add({"quick_task", RunOn::task, [](const Args&, CommandContext&) -> CommandResult { return Json(2); }});

    // Four more than the task pool has threads. If a blocking command took a task thread while it
    // waited, the pool would be full and `quick_task` below could never answer.
    const int slow_count = static_cast<int>(Runtime::task_threads()) + 4;
    std::vector<std::shared_ptr<TestReply>> slow;
    for (int i = 0; i < slow_count; ++i) {
        slow.push_back(std::make_shared<TestReply>());
        ASSERT_TRUE(dispatcher.dispatch_command(Request{"slow_blocking", Json::object(), slow.back(), {}}));
    }
    // Both answers arrive while the gate is still shut, one from the calling thread and one from
    // the task pool.
    EXPECT_EQ(call("file_mtime_ms", Json::object())->text, "1");
    EXPECT_EQ(call("quick_task", Json::object())->text, "2");
    {
        // The flag changes under the mutex, so a handler between testing it and going to sleep
        // cannot miss the notification that follows.
        std::lock_guard lock(gate_mutex);
        open = true;
    }
    gate_cv.notify_all();
    // Besides checking the answers, this wait keeps the gate's local variables alive until the
    // handlers that refer to them have used them.
    for (auto& r : slow) {
        ASSERT_TRUE(r->wait());
        EXPECT_TRUE(r->ok);
    }
}

TEST_F(Fixture, ExitWaitsForGuardedCommandsAndThenRefusesNewOnes) {
    std::atomic<bool> finished{false};
    Command save{"save_project", RunOn::task, [&](const Args&, CommandContext&) -> CommandResult {
                     // Long enough that the exit wait would normally begin while the save is still
                     // running.
                     std::this_thread::sleep_for(std::chrono::milliseconds(200));
                     finished = true;
                     return JsonText::null();
                 }};
    save.finish_before_exit = true;
    table.add(save);
    auto reply = std::make_shared<TestReply>();
    ASSERT_TRUE(dispatcher.dispatch_command(Request{"save_project", Json::object(), reply, {}}));
    // Stopping comes after the call was accepted and does not cancel it. The guard was taken
    // during dispatch, so the wait holds for this call whether or not a pool thread has started
    // it.
    dispatcher.stop_accepting();
    EXPECT_TRUE(runtime.wait_for_guarded(std::chrono::seconds(5)));
    EXPECT_TRUE(finished);
    // The name is still known, so the late call is answered with a refusal and is not treated as
    // an unknown command.
    auto late = call("save_project", Json::object());
    EXPECT_FALSE(late->ok);
    EXPECT_EQ(late->text, "Chương trình đang đóng");
}

TEST(Runtime, AtTheEndQueuedWorkIsDroppedAndRunningWorkFinishes) {
    Runtime runtime;
    std::atomic<int> started{0}, finished{0};
    std::mutex gate_mutex;
    std::condition_variable gate_cv;
    bool open = false;
    // As many items as the blocking pool has threads, so these fill it and the 50 further ones
    // have to stay in the queue.
    const int running = static_cast<int>(Runtime::blocking_threads());
    for (int i = 0; i < running + 50; ++i)
        runtime.post_blocking([&] {
            ++started;
            std::unique_lock lock(gate_mutex);
            gate_cv.wait(lock, [&] { return open; });
            ++finished;
        });
    while (started.load() < running) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The gate opens from another thread because the test thread is about to block in the join.
    // The 50 ms delay gives the join time to drop the queue first; if the gate opened earlier,
    // freed threads could pick up queued items and the counts would exceed `running`.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::lock_guard lock(gate_mutex);
        open = true;
        gate_cv.notify_all();
    });
    EXPECT_TRUE(runtime.abandon_queued_and_join(std::chrono::seconds(60)));
    opener.join();
    // Equal counts show both halves: what had started was allowed to finish, and none of the 50
    // queued items ran.
    EXPECT_EQ(finished.load(), running);
    EXPECT_EQ(started.load(), running);
}

// A pool thread that never comes back (a read stuck on a device or a hung disk) must not
// keep the process alive: the join gives up and says so.
TEST(Runtime, EndingGivesUpOnWorkThatNeverReturns) {
    Runtime runtime;
    // Shared ownership and no references to locals, because the work is meant to be still running
    // after the join has given up on it.
    auto gate = std::make_shared<std::promise<void>>();
    auto started = std::make_shared<std::promise<void>>();
    runtime.post_task([opened = gate->get_future().share(), started] {
        started->set_value();
        opened.wait();
    });
    // The work must have started before the join. If it were still queued it would be dropped, and
    // the join would succeed without testing anything.
    started->get_future().wait();
    EXPECT_FALSE(runtime.abandon_queued_and_join(std::chrono::milliseconds(200)));
    gate->set_value();  // lets the abandoned pool end before the test's process does
}

// A command that answers later returns at once; its answer comes from whatever finishes the
// work, once, and an answer dropped uncalled still rejects the request.
TEST_F(Fixture, ACommandAnswersLaterFromAnotherThread) {
    auto lock = AsyncLock::make();
    // Taken before any command is sent, so each of them has to wait. It sits behind a pointer so
    // that the test can release the lock at a chosen moment by resetting it.
    auto held = std::make_shared<AsyncLock::Held>(lock->acquire_blocking());
    std::atomic<int> handlers_returned{0};
    table.add(
        {.name = "wait_for_lock", .run = RunOn::task, .answer_later = [&](const Args&, CommandContext&, Answer answer) {
             // The callback keeps a copy of the answer, which stays usable after the handler has
             // returned. The lock is passed in by value and released when the callback ends, which
             // lets the next waiter in. The second answer must have no effect, and the count of
             // answers below checks that.
             lock->acquire([answer](AsyncLock::Held) {
                 answer(Json("got it"));
                 answer(std::unexpected(std::string("a second answer is ignored")));
             });
             ++handlers_returned;
         }});
    // Returns without calling or keeping its answer, so the answer is destroyed unused. The last
    // call in this test would wait for nothing if that did not reject the request.
    table.add({.name = "forgets", .run = RunOn::main, .answer_later = [](const Args&, CommandContext&, Answer) {}});
    // More waiters than the task pool has threads: none of them holds one.
    std::vector<std::shared_ptr<TestReply>> waiting;
    for (std::size_t n = 0; n < 2 * Runtime::task_threads(); ++n) {
        auto reply = std::make_shared<TestReply>();
        ASSERT_TRUE(dispatcher.dispatch_command(Request{"wait_for_lock", Json::object(), reply, {}}));
        waiting.push_back(reply);
    }
    table.add({"quick", RunOn::task, [](const Args&, CommandContext&) -> CommandResult { return Json(1); }});
    // An answer here means a task thread is free although twice as many commands as the pool has
    // threads are unanswered.
    EXPECT_EQ(call("quick", Json::object())->text, "1");
    for (auto& reply : waiting) EXPECT_FALSE(reply->answered);
    // Every handler returns while the lock is still held. Counted before the release: once the
    // lock is free, a handler still on its way in answers before its own count goes up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (handlers_returned.load() < static_cast<int>(waiting.size()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(handlers_returned.load(), static_cast<int>(waiting.size()));
    for (auto& reply : waiting) EXPECT_FALSE(reply->answered);
    // Frees the lock for the first waiter; each callback then releases it for the next, so this
    // one step leads to all the answers.
    held.reset();
    for (auto& reply : waiting) {
        ASSERT_TRUE(reply->wait());
        EXPECT_TRUE(reply->ok);
        EXPECT_EQ(reply->text, "\"got it\"");
        EXPECT_EQ(reply->answers, 1);
    }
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
    // The lock was free, so the first callback ran inside its own acquire call. The other two are
    // only queued.
    EXPECT_EQ(order, std::vector<int>{0});
    // Releasing runs the next waiter's callback before it returns, so the new handle is pushed
    // while the first element is still in use. The space reserved above keeps that element from
    // being moved.
    handles.front().release();
    EXPECT_EQ(order, (std::vector<int>{0, 1}));
    // The last element is now the handle of waiter 1, and releasing it lets waiter 2 in.
    handles.back().release();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    // The third handle still holds the lock, and destroying it releases it. The acquire below then
    // runs its callback at once, which proves that the lock is free.
    handles.clear();
    bool free_again = false;
    lock->acquire([&](AsyncLock::Held) { free_again = true; });
    EXPECT_TRUE(free_again);
}

TEST(OwnThreads, TheExitWaitSeesThreadsUntilTheyEnd) {
    std::promise<void> release;
    auto released = release.get_future().share();
    // The thread owns a copy of the shared future, so it can wait on it without referring to a
    // local variable.
    start_own_thread([released] { released.wait(); });
    // A wait of zero only asks for the present state. The thread cannot have ended yet, as the
    // promise it waits for is set on the next line.
    EXPECT_FALSE(wait_for_own_threads(std::chrono::milliseconds(0)));
    release.set_value();
    // The long limit matters only if something goes wrong, since the wait ends as soon as the
    // thread does.
    EXPECT_TRUE(wait_for_own_threads(std::chrono::seconds(60)));
}

}  // namespace
}  // namespace kalemo
