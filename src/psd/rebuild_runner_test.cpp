/*
 * Checks how the runner finds, starts, times and reads the builder script, by running real
 * processes against small shell scripts. Most tests build a FakeBuilder, whose constructor lays
 * out a fresh folder, and then call run(), or change job() and call run_rebuild_tool directly.
 * Scripts report what they saw through files in the output folder, which they reach as "$6", or
 * through the line the runner returns. The last test goes through the command table instead, so it
 * also covers how the settings file and the process's PATH reach the runner.
 */
#include "psd/rebuild_runner.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "lib/command.hpp"
#include "lib/json.hpp"
#include "psd/commands.hpp"
#include "support/config_home.hpp"
#include "support/test_dir.hpp"

namespace kalemo::psd {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A file that is missing or can't be opened reads as the empty text, so a script that never wrote
// its report fails the comparison instead of raising an error here.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Replaces the mode with 0700: the runner passes over a search path entry whose file it may not
// execute.
void write_executable(const fs::path& path, const std::string& text) {
    kalemo::testing::write_test_file(path, text);
    fs::permissions(path, fs::perms::owner_all);
}

// A builder folder with a "rebuild_one.py" that is really a shell script, and a fake
// interpreter on a search path of its own that runs it with /bin/sh: the runner's
// launch, arguments and output handling are tested without a Python on the machine.
struct FakeBuilder {
    // Declared first because the three paths below are built from it, and members are initialized
    // in order of declaration.
    fs::path root = kalemo::testing::fresh_test_dir();
    fs::path builder = root / "builder";
    fs::path bin = root / "bin";
    // The space shows that the folder reaches the script as one argument.
    fs::path out = root / "out dir";

    explicit FakeBuilder(const std::string& script, const std::string& interpreter = "python3") {
        fs::create_directories(out);
        kalemo::testing::write_test_file(builder / "rebuild_one.py", script);
        // The user's own, writable by no one else, whatever the umask.
        ::chmod(builder.c_str(), 0755);
        ::chmod((builder / "rebuild_one.py").c_str(), 0644);
        // The interpreter gets the script's path as its first argument, so inside the script "$0"
        // is that path, "$2" the kind, "$4" the psd, "$6" the output folder and "$8" the id. With
        // exec the shell replaces the wrapper, so "$$" in a script is the very process the runner
        // started.
        write_executable(bin / interpreter, "#!/bin/sh\nexec /bin/sh \"$@\"\n");
    }

    // The fake folder comes first, so its python3 is found before an installed one. A builder made
    // with the name "python" shouldn't use this: the runner looks for python3 in the whole path
    // first and could find a real one in /usr/bin.
    std::expected<std::string, std::string> run(const ToolLimits& limits = {}) const {
        return run_rebuild_tool(job(), limits, bin.string() + ":/usr/bin:/bin");
    }
    // The psd need not exist, since the runner hands the values over unchecked.
    RebuildJob job() const { return {builder.string(), "layout", "/tmp/a.psd", out.string(), "page-01"}; }
};

TEST(RebuildRunner, PicksTheLastLineThatOpensAnObjectAndDecidesByTheExitStatus) {
    struct Case {
        std::string script;
        bool ok;
        std::string result;
    };
    const std::string traceback(1000, 'T');
    // Exit status 0 gives the line, or the empty text if no line opens an object; any other end
    // gives the line as the failure, or else the start of standard error. The limit of 400 counts
    // characters, not bytes: 500 times "ễ", three bytes each, is cut to 400 of them, which is 1200
    // bytes. A script killed by a signal has no exit status, so it fails even with nothing
    // printed.
    const Case cases[] = {
        {"echo step 1; echo '{\"a\":1}'; echo step 2; echo '{\"b\":2}'; echo done", true, "{\"b\":2}"},
        {"echo '  {\"indented\":true}  '", true, "  {\"indented\":true}  "},
        {"printf 'x\\r\\n{\"crlf\":1}\\r\\n'", true, "{\"crlf\":1}"},
        {"printf '{\"no break\":1}'", true, "{\"no break\":1}"},
        {"echo 'progress {\"not\":1}'", true, ""},
        {"printf '\\302\\240{\"nbsp\":1}\\n'", true, "\u00a0{\"nbsp\":1}"},
        {"printf '{\"bad\":\"\\377\"}\\n'", true, "{\"bad\":\"\uFFFD\"}"},
        {"echo nothing to say", true, ""},
        {"echo '{\"error\":\"x\"}'; echo oops >&2; exit 1", false, "{\"error\":\"x\"}"},
        {"printf '" + traceback + "' >&2; exit 2", false, std::string(400, 'T')},
        {"printf 'ễ%.0s' $(seq 500) >&2; exit 3", false,
         [] {
             std::string s;
             for (int i = 0; i < 400; ++i) s += "ễ";
             return s;
         }()},
        {"kill -9 $$", false, ""},
    };
    for (const Case& c : cases) {
        const FakeBuilder fake(c.script);
        const auto result = fake.run();
        ASSERT_EQ(result.has_value(), c.ok) << c.script << ": " << (result ? *result : result.error());
        EXPECT_EQ(c.ok ? *result : result.error(), c.result) << c.script;
    }
}

TEST(RebuildRunner, HandsEachValueOverAsOneArgumentWithoutAShell) {
    // Each argument goes to a file of its own, so spaces, quotes and line breaks show.
    const FakeBuilder fake(
        "i=0; for a in \"$0\" \"$@\"; do i=$((i+1)); printf '%s' \"$a\" > \"$6/arg$i\"; done; echo $# > \"$6/count\"");
    RebuildJob job = fake.job();
    // If a shell parsed any of these values again, the ";" or the "$(...)" would create the file
    // "pwned", and the backquotes and "*" in the id would be expanded.
    job.kind = "typo; touch \"" + (fake.root / "pwned").string() + "\"";
    job.psd = "/tmp/Mẫu bìa/it's \"a\" $(touch " + (fake.root / "pwned").string() + ").psd";
    job.id = "a\nb `id` *";
    ASSERT_TRUE(run_rebuild_tool(job, {}, fake.bin.string()));
    // "$#" leaves out "$0", so four flags and four values make 8, while the loop in the script
    // writes nine files, arg1 being the script's path.
    EXPECT_EQ(read_text(fake.out / "count"), "8\n");
    const std::string expected[] = {(fake.builder / "rebuild_one.py").string(),
                                    "--kind",
                                    job.kind,
                                    "--psd",
                                    job.psd,
                                    "--out",
                                    job.out_dir,
                                    "--id",
                                    job.id};
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(read_text(fake.out / ("arg" + std::to_string(i + 1))), expected[i]) << i;
    EXPECT_FALSE(fs::exists(fake.root / "pwned"));
}

TEST(RebuildRunner, ChildGetsNullInputNoOtherDescriptorAndNoStoreSettings) {
    const int leaked = ::open("/dev/null", O_RDONLY);  // inheritable on purpose
    ASSERT_GE(leaked, 0);
    ::setenv("FOLIOFORGE2_KHO_TOKEN", "secret-token", 1);
    ::setenv("PYTHONIOENCODING", "latin-1", 1);
    // The descriptor's number is written into the script, which looks it up in its own /proc
    // entry; "$$" names the shell itself, not the readlink process it starts.
    const FakeBuilder fake("readlink /proc/$$/fd/0 > \"$6/stdin\"; test -e /proc/$$/fd/" + std::to_string(leaked) +
                           " && echo open > \"$6/leaked\"; env > \"$6/env\"; echo '{}'");
    const auto result = fake.run();
    ::unsetenv("FOLIOFORGE2_KHO_TOKEN");
    ::unsetenv("PYTHONIOENCODING");
    ::close(leaked);
    // Checked only after the variables and the descriptor are put back, because a failed ASSERT
    // returns at once and would leave them set for later tests.
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(read_text(fake.out / "stdin"), "/dev/null\n");
    EXPECT_FALSE(fs::exists(fake.out / "leaked"));
    const std::string env = read_text(fake.out / "env");
    EXPECT_EQ(env.find("secret-token"), std::string::npos);
    EXPECT_NE(env.find("PYTHONIOENCODING=utf-8\n"), std::string::npos) << env;
    EXPECT_EQ(env.find("latin-1"), std::string::npos);
}

bool has_ended(pid_t pid) {
    if (::kill(pid, 0) != 0) return true;
    // Reparented and not yet reaped: a zombie has ended too.
    const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
    // The state letter follows the command name in parentheses. That name may itself hold spaces
    // or parentheses, so the last ")" is the one to count from: "12 (sh) Z 1" gives "Z". An empty
    // text means the process went away after the kill above, which counts as ended.
    const auto close_paren = stat.rfind(')');
    return close_paren == std::string::npos || stat.substr(close_paren + 2, 1) == "Z";
}

TEST(RebuildRunner, ARunPastItsTimeIsKilledWithItsProcessGroup) {
    // The background sleep inherits both output pipes and sits in the shell's group. Killing the
    // shell alone would leave it running, which the pid in "child" would show.
    const FakeBuilder fake("sleep 60 & echo $! > \"$6/child\"; echo $$ > \"$6/self\"; wait");
    // The time must be short, yet long enough for the shell to write both pid files before it is
    // killed.
    const auto result = fake.run({.time = 300ms});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), MSG_BUILDER_TOO_LONG);
    for (const char* name : {"self", "child"}) {
        const pid_t pid = std::stoi(read_text(fake.out / name));
        // The runner reaps only the shell; the sleep is reaped elsewhere, at a time this test
        // doesn't control, so up to two seconds are allowed.
        for (int i = 0; i < 200 && !has_ended(pid); ++i) std::this_thread::sleep_for(10ms);
        EXPECT_TRUE(has_ended(pid)) << name;
    }
}

TEST(RebuildRunner, ARunThatClosesItsOutputEarlyIsStillTimed) {
    // Both streams reach their end at once, so the reading loop finishes and the deadline has to
    // be kept by the wait for the exit status.
    const FakeBuilder fake("exec >&- 2>&-; sleep 60");
    const auto result = fake.run({.time = 300ms});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), MSG_BUILDER_TOO_LONG);
}

TEST(RebuildRunner, ReadsBothStreamsAtOnceAndKeepsTheirLastBytes) {
    // Two megabytes on standard error before a word on standard output: a reader that
    // drained one stream before the other would wait for ever on a full pipe.
    const FakeBuilder fake(
        "head -c 2000000 /dev/zero | tr '\\0' e >&2; echo '{\"early\":1}'; head -c 3000000 /dev/zero | tr '\\0' o; "
        "echo; echo '{\"late\":1}'; head -c 100000 /dev/zero | tr '\\0' p");
    // The 100000 bytes after the late line fit within the 200000 kept, so that line survives,
    // while the three million before it push the early one out.
    const auto kept = fake.run({.output_bytes = 200000});
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(*kept, "{\"late\":1}");
    // Only the last bytes are kept: the line before three megabytes of output is gone.
    const FakeBuilder lost("echo '{\"early\":1}'; head -c 3000000 /dev/zero | tr '\\0' o; echo");
    const auto dropped = lost.run({.output_bytes = 200000});
    ASSERT_TRUE(dropped) << dropped.error();
    EXPECT_EQ(*dropped, "");
    // The default limit of 16 MiB holds the whole output, so the same script now yields its early
    // line.
    const auto whole = lost.run();
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_EQ(*whole, "{\"early\":1}");
}

TEST(RebuildRunner, MissingBuilderFolderOrScriptIsRefused) {
    const FakeBuilder fake("echo '{}'");
    // A folder that bears the script's name exists but isn't a regular file.
    fs::create_directories(fake.root / "with folder" / "rebuild_one.py");
    struct Case {
        std::string dir;
        std::string shown;
    };
    // The first two are refused for not being absolute, before any file is looked at; the message
    // still shows the folder joined with the script's name.
    const Case cases[] = {
        {"", "rebuild_one.py"},
        {"builder", "builder/rebuild_one.py"},
        {(fake.root / "absent").string(), (fake.root / "absent" / "rebuild_one.py").string()},
        {fake.out.string(), (fake.out / "rebuild_one.py").string()},
        {(fake.root / "with folder").string(), (fake.root / "with folder" / "rebuild_one.py").string()},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(builder_script_exists(c.dir)) << c.dir;
        RebuildJob job = fake.job();
        job.builder_dir = c.dir;
        const auto result = run_rebuild_tool(job, {}, fake.bin.string());
        ASSERT_FALSE(result) << c.dir;
        EXPECT_EQ(result.error(), "Không thấy công cụ dựng mẫu: " + c.shown);
    }
    EXPECT_TRUE(builder_script_exists(fake.builder.string()));
    // Only the user's own script runs: not one behind a link, nor one that others may write or
    // in a folder that others may write into.
    fs::create_directories(fake.root / "linked");
    // The link's target passes every check, so the refusal comes from the link itself.
    fs::create_symlink(fake.builder / "rebuild_one.py", fake.root / "linked" / "rebuild_one.py");
    // Each mode adds one write bit to 0644: 020 for the group, 002 for others. Either one is
    // enough to refuse the script.
    const std::pair<const char*, mode_t> shared[] = {{"group", 0664}, {"others", 0646}};
    std::vector<std::string> refused{(fake.root / "linked").string()};
    for (const auto& [name, mode] : shared) {
        const fs::path dir = fake.root / name;
        kalemo::testing::write_test_file(dir / "rebuild_one.py", "touch ran");
        ::chmod((dir / "rebuild_one.py").c_str(), mode);
        refused.push_back(dir.string());
    }
    // The script here has an acceptable mode, which leaves the folder's 0777 as the reason to
    // refuse.
    const fs::path open_folder = fake.root / "open folder";
    kalemo::testing::write_test_file(open_folder / "rebuild_one.py", "touch ran");
    ::chmod((open_folder / "rebuild_one.py").c_str(), 0644);
    ::chmod(open_folder.c_str(), 0777);
    refused.push_back(open_folder.string());
    for (const std::string& dir : refused) {
        EXPECT_FALSE(builder_script_exists(dir)) << dir;
        RebuildJob job = fake.job();
        job.builder_dir = dir;
        const auto result = run_rebuild_tool(job, {}, fake.bin.string());
        ASSERT_FALSE(result) << dir;
        EXPECT_EQ(result.error(), "Không thấy công cụ dựng mẫu: " + dir + "/rebuild_one.py");
    }
}

TEST(RebuildRunner, FindsTheInterpreterOnlyInAbsoluteSearchEntries) {
    const FakeBuilder second("echo '{\"via\":\"python\"}'", "python");
    // The search path is this one folder, so python3 isn't found and the second name is tried.
    const auto fallback = run_rebuild_tool(second.job(), {}, second.bin.string());
    ASSERT_TRUE(fallback) << fallback.error();
    EXPECT_EQ(*fallback, "{\"via\":\"python\"}");

    // A relative entry names the same folder from here, but is not searched.
    const FakeBuilder fake("echo '{}'");
    const std::string relative = fs::relative(fake.bin).string();
    ASSERT_FALSE(relative.starts_with('/'));
    // An empty search path that is passed in counts as given: the runner doesn't fall back to the
    // process's PATH, where a real Python could be found.
    for (const std::string& path : {relative, std::string(), (fake.root / "nothing here").string()}) {
        const auto result = run_rebuild_tool(fake.job(), {}, path);
        ASSERT_FALSE(result) << path;
        EXPECT_TRUE(result.error().starts_with("Không chạy được Python: ")) << result.error();
    }
    // A file that is not executable is passed over for the next entry.
    const FakeBuilder plain("echo '{\"second\":1}'");
    fs::create_directories(plain.root / "first");
    kalemo::testing::write_test_file(plain.root / "first" / "python3", "#!/bin/sh\necho wrong\n");
    const auto skipped = run_rebuild_tool(plain.job(), {}, (plain.root / "first").string() + ":" + plain.bin.string());
    ASSERT_TRUE(skipped) << skipped.error();
    EXPECT_EQ(*skipped, "{\"second\":1}");
}

TEST(RebuildRunner, TheCommandsAnswerWithTheScriptsLine) {
    // The quotes close and reopen around "$8", so the id lands inside the JSON text: "b-2" gives
    // {"id":"b-2"}.
    const FakeBuilder fake("echo 'building'; echo '{\"id\":\"'\"$8\"'\"}'");
    CommandTable table;
    register_psd_commands(table);
    const Command* ok = table.find("resource_builder_ok");
    const Command* rebuild = table.find("rebuild_pack_item");
    ASSERT_TRUE(ok && rebuild);
    EXPECT_EQ(ok->run, RunOn::main);
    EXPECT_EQ(rebuild->run, RunOn::blocking);
    CommandContext context;
    // The page names a folder where it saved a script of its own: only the settings file's
    // builder folder is ever run.
    const fs::path page_script = fake.out / "rebuild_one.py";
    kalemo::testing::write_test_file(page_script, "touch \"$(dirname \"$0\")/page script ran\"");
    const kalemo::testing::ScopedConfigHome config(fake.root / "config");
    const fs::path settings = fake.root / "config" / "com.orvak.folioforge2" / "store.json";
    // Returns the failure's text in place of the answer, so a failing command shows up in the
    // comparison.
    const auto ask = [&](const std::string& dir) {
        auto result = ok->handler(Args("resource_builder_ok", Json{{"builderDir", dir}}), context);
        return result ? result->text : result.error();
    };
    // The folder asked about does hold a script, so "false" shows that the argument doesn't
    // decide.
    EXPECT_EQ(ask(fake.out.string()), "false");  // no settings file: no builder
    kalemo::testing::write_test_file(settings, Json{{"builderDir", fake.builder.string()}}.dump());
    ::chmod(settings.c_str(), 0600);
    for (const std::string& dir : {fake.builder.string(), fake.out.string()}) EXPECT_EQ(ask(dir), "true") << dir;
    // The interpreter is looked for in the process's own search path.
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (fake.bin.string() + ":" + old_path).c_str(), 1);
    auto result = rebuild->handler(Args("rebuild_pack_item", Json{{"builderDir", fake.out.string()},
                                                                  {"kind", "typo"},
                                                                  {"psd", "/x.psd"},
                                                                  {"outDir", fake.out.string()},
                                                                  {"id", "b-2"}}),
                                   context);
    ::setenv("PATH", old_path.c_str(), 1);
    // PATH belongs to the whole process, so it is restored before a check that may leave the test.
    ASSERT_TRUE(result) << result.error();
    // The script's line comes back as a JSON string, hence the outer quotes and the escaped inner
    // ones.
    EXPECT_EQ(result->text, R"("{\"id\":\"b-2\"}")");
    EXPECT_FALSE(fs::exists(fake.out / "page script ran"));
}

}  // namespace
}  // namespace kalemo::psd
