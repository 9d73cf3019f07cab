#include <gtest/gtest.h>

#include <tuple>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>

#include "lib/command.hpp"
#include "lib/dispatch.hpp"
#include "lib/encoding.hpp"
#include "lib/file_types.hpp"
#include "lib/files.hpp"
#include "lib/json_reader.hpp"
#include "lib/message_text.hpp"
#include "lib/names.hpp"
#include "lib/os_error.hpp"
#include "lib/paths.hpp"
#include "lib/unicode.hpp"
#include "lib/unique_fd.hpp"
#include "lib/uploads.hpp"
#include "support/fifo_rescue.hpp"
#include "support/test_dir.hpp"

namespace kalemo {
namespace {

namespace fs = std::filesystem;

std::span<const unsigned char> bytes_of(std::string_view s) {
    return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

fs::path fresh_dir(const char* name) { return testing::fresh_test_dir(name); }

TEST(Encoding, Base64RoundTripsAndRefusesGarbage) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(base64_encode(bytes_of(plain)), encoded);
        auto back = base64_decode(encoded);
        ASSERT_TRUE(back);
        EXPECT_EQ(std::string(back->begin(), back->end()), plain);
    }
    EXPECT_FALSE(base64_decode("Zm9v!"));
    EXPECT_FALSE(base64_decode("Z"));
    EXPECT_EQ(data_uri("image/jpeg", bytes_of("foo")), "data:image/jpeg;base64,Zm9v");
}

// Cross-checked with CPython 3.11's str/bytes hash (SipHash-1-3) run with a zero key.
TEST(Encoding, SipHash13WithZeroKey) {
    unsigned char fifteen[15];
    for (int i = 0; i < 15; ++i) fifteen[i] = static_cast<unsigned char>(i);
    EXPECT_EQ(siphash13(bytes_of("a")), 0x407448d2b89b1813ULL);
    EXPECT_EQ(siphash13(bytes_of("hello world")), 0xb1b1f2e707e4ac8aULL);
    EXPECT_EQ(siphash13(fifteen), 0xf30eb725bb91c9eaULL);
    // Feeding in pieces gives the same hash as one write.
    SipHasher13 h;
    h.write("hello");
    h.write(" world");
    EXPECT_EQ(h.finish(), 0xb1b1f2e707e4ac8aULL);
    EXPECT_EQ(hex16(0xabcULL), "0000000000000abc");
}

TEST(Encoding, HexAndSha256) {
    std::string out = "#";
    append_hex(std::vector<unsigned char>{0x0a, 0xff, 0x00}, out);
    EXPECT_EQ(out, "#0aff00");
    EXPECT_EQ(hex({}), "");
    const std::string abc = "abc";
    EXPECT_EQ(sha256_hex({reinterpret_cast<const unsigned char*>(abc.data()), abc.size()}),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256_hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Names, SafeComponents) {
    const std::pair<std::string, bool> page_cases[] = {
        {"photo.jpg", true},  {"Ảnh cưới.png", true}, {"a:b", true},
        {"", false},          {".", false},           {"..", false},
        {"a/b", false},       {"a\\b", false},        {std::string("a\0b", 3), false},
        {"tab\there", false}, {"\xff\xfe", false},    {"...", true}};
    for (const auto& [name, safe] : page_cases) EXPECT_EQ(is_safe_component(name), safe) << name;
    EXPECT_FALSE(is_safe_component("a:b", NameSource::data));
}

TEST(Names, NaturalOrder) {
    std::vector<std::string> names{"img10.jpg", "img2.jpg", "img1.jpg", "a", "img02.jpg", "b1", "img100"};
    std::ranges::sort(names, natural_less);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b1", "img1.jpg", "img02.jpg", "img2.jpg", "img10.jpg", "img100"}));
    EXPECT_EQ(natural_compare("x99999999999999999999999", "x100000000000000000000000"), -1);
    // {a, b, sign of compare(a, b)}
    const std::tuple<const char*, const char*, int> cases[] = {
        {"p9", "p10", -1}, {"p09", "p9", -1}, {"a01", "a1", -1}, {"B", "a", -1},
        {"a1", "a!", -1},  // the run "a" is a prefix of "a!", whatever follows
        {"a1", "a1b", -1}, {"a", "a", 0},     {"0", "00", -1},   {"x2y", "x10", -1}};
    for (const auto& [a, b, expected] : cases) {
        EXPECT_EQ(natural_compare(a, b), expected) << a << " vs " << b;
        EXPECT_EQ(natural_compare(b, a), -expected) << b << " vs " << a;
    }
}

TEST(Utf8, RefusesMalformedSequences) {
    EXPECT_TRUE(is_valid_utf8("Việt Nam 😀"));
    for (const char* bad : {"\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82", "\x80"})
        EXPECT_FALSE(is_valid_utf8(bad)) << bad;
}

TEST(OsError, MessageAndNumber) { EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)"); }

TEST(Files, AtomicWriteReplacesOrRefusesAndLeavesNoTemporaryFile) {
    auto dir = fresh_dir("atomic");
    auto target = dir / "sub" / "album.album";
    ASSERT_TRUE(atomic_write(target, std::string_view("one")));
    ASSERT_TRUE(atomic_write(target, std::string_view("two")));
    EXPECT_EQ(read_file_text(target).value(), "two");
    auto refused = atomic_write(target, std::string_view("three"), Replace::never);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), os_error_text(EEXIST));
    EXPECT_EQ(read_file_text(target).value(), "two");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "sub"), fs::directory_iterator()), 1);
    EXPECT_EQ(read_file_text(dir / "missing").error(), "No such file or directory (os error 2)");
}

// A system call a drive refuses, and the error number it gives.
struct Refusal {
    long call;
    int error_number;
};

// Runs `work` in a child process whose file system calls are refused as `refusals` say, as
// FAT, exFAT, FUSE and network drives refuse them, and answers what the child reported.
std::string where_the_drive_refuses(std::span<const Refusal> refusals, const std::function<std::string()>& work) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_fds[0]);
        std::vector<sock_filter> filter{BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
        for (const Refusal& refusal : refusals) {
            filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(refusal.call), 0, 1));
            filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (refusal.error_number & SECCOMP_RET_DATA)));
        }
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
        std::string report;
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            report = "no filter";
        else
            report = work();
        (void)write_all(pipe_fds[1], bytes_of(report));
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string report;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return report;
}

#ifdef __NR_link
constexpr long plain_link_call = __NR_link;
#else
constexpr long plain_link_call = __NR_linkat;
#endif

TEST(Files, CopyFileStartAppendsTheFirstBytesInTheKernelOrThroughABuffer) {
    auto dir = fresh_dir("copy-start");
    std::string source(3 << 20, '\0');
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>(i * 7 + i / 4093);
    testing::write_test_file(dir / "from.jpg", source);
    UniqueFd from(::open((dir / "from.jpg").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(from.get(), 0);

    // Into a file after bytes already written: the kernel's copy.
    UniqueFd to(::open((dir / "to.pdf").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    ASSERT_TRUE(write_all(to.get(), std::span(reinterpret_cast<const unsigned char*>("head"), 4)));
    ASSERT_TRUE(copy_file_start(from.get(), to.get(), 2 << 20));
    ASSERT_TRUE(write_all(to.get(), std::span(reinterpret_cast<const unsigned char*>("tail"), 4)));
    to.close_now();
    EXPECT_EQ(read_file_text(dir / "to.pdf", 8 << 20).value(), "head" + source.substr(0, 2 << 20) + "tail");

    // Into a pipe, which the kernel's copy refuses: through a buffer.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    UniqueFd read_end(ends[0]), write_end(ends[1]);
    ASSERT_TRUE(copy_file_start(from.get(), write_end.get(), 5000));
    std::string piped(5000, '\0');
    ASSERT_EQ(::read(read_end.get(), piped.data(), piped.size()), 5000);
    EXPECT_EQ(piped, source.substr(0, 5000));

    // More bytes than the file holds.
    UniqueFd short_to(::open((dir / "short.pdf").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    EXPECT_FALSE(copy_file_start(from.get(), short_to.get(), source.size() + 1));
    EXPECT_EQ(errno, EIO);
}

// Saves work on drives that refuse hard links (some network drives), and on those that also
// refuse rename flags and modes (FAT and exFAT through FUSE, as fusefat answers).
TEST(Files, WritesSucceedWhereTheDriveRefusesHardLinksRenameFlagsOrModes) {
    const Refusal no_links[] = {{plain_link_call, EPERM}, {__NR_linkat, EPERM}};
    const Refusal fat_over_fuse[] = {
        {plain_link_call, EPERM}, {__NR_linkat, EPERM}, {__NR_renameat2, EINVAL}, {__NR_fchmod, ENOSYS}};
    struct Drive {
        const char* name;
        std::span<const Refusal> refusals;
    };
    const Drive drives[] = {{"no_hard_links", no_links}, {"fat_over_fuse", fat_over_fuse}};
    struct Case {
        const char* name;
        Replace replace;
        std::string answer;
        const char* content;  // what the file holds afterwards
    };
    const Case cases[] = {
        {"free.png", Replace::never, "written", "new"},
        {"taken.png", Replace::never, os_error_text(EEXIST), "old"},
        {"sub/new.png", Replace::never, "written", "new"},
        {"album.album", Replace::existing, "written", "new"},  // replaced, keeping its mode where it can
    };
    for (const Drive& drive : drives) {
        const fs::path dir = fresh_dir(drive.name);
        ASSERT_TRUE(atomic_write(dir / "taken.png", std::string_view("old")));
        ASSERT_TRUE(atomic_write(dir / "album.album", std::string_view("old")));
        const std::string report = where_the_drive_refuses(drive.refusals, [&] {
            // The filter is in place: a plain hard link is refused.
            std::string out =
                ::link((dir / "taken.png").c_str(), (dir / "copy").c_str()) == 0 ? "linked" : os_error_text(errno);
            for (const Case& c : cases) {
                auto written = atomic_write(dir / c.name, std::string_view("new"), c.replace);
                out += "|" + (written ? std::string("written") : written.error());
            }
            return out;
        });
        std::string expected = os_error_text(EPERM);
        for (const Case& c : cases) expected += "|" + c.answer;
        EXPECT_EQ(report, expected) << drive.name;
        for (const Case& c : cases) EXPECT_EQ(read_file_text(dir / c.name).value(), c.content) << drive.name;
        // No temporary file or placeholder stays behind.
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            names.push_back(entry.path().lexically_relative(dir).string());
        std::ranges::sort(names);
        EXPECT_EQ(names, (std::vector<std::string>{"album.album", "free.png", "sub", "sub/new.png", "taken.png"}))
            << drive.name;
    }
}

// A whole-file read takes only a regular file within its reader's bound: a FIFO never
// waits for a writer, a link is judged by what it names, a sparse file by its length.
TEST(Files, WholeReadsTakeOnlyRegularFilesWithinTheirBound) {
    auto dir = fresh_dir("read-bounds");
    constexpr std::uint64_t bound = read_limit::mib;
    ASSERT_EQ(::mkfifo((dir / "pipe.album").c_str(), 0600), 0);
    fs::create_symlink("pipe.album", dir / "link-to-pipe.album");
    fs::create_symlink("/dev/zero", dir / "zero.album");
    fs::create_directory(dir / "folder.album");
    testing::write_test_file(dir / "small.album", "{}");
    for (auto [name, length] : {std::pair{"at-bound.album", bound}, std::pair{"over-bound.album", bound + 1}}) {
        testing::write_test_file(dir / name, "");
        fs::resize_file(dir / name, length);  // sparse: no disk taken
    }
    const std::string not_regular(not_a_regular_file);
    struct Case {
        const char* name;
        std::optional<std::string> error;  // nothing: read whole
    };
    const Case cases[] = {
        {"pipe.album", not_regular},
        {"link-to-pipe.album", not_regular},
        {"zero.album", not_regular},
        {"folder.album", os_error_text(EISDIR)},
        {"over-bound.album", "vượt giới hạn 1 MiB"},
        {"missing.album", os_error_text(ENOENT)},
        {"small.album", std::nullopt},
        {"at-bound.album", std::nullopt},
    };
    for (const auto& c : cases) {
        auto read =
            testing::without_hanging_on({dir / "pipe.album"}, [&] { return read_file_bytes(dir / c.name, bound); });
        if (c.error) {
            ASSERT_FALSE(read) << c.name << " was read: " << read->size() << " bytes";
            EXPECT_EQ(read.error(), *c.error) << c.name;
        } else {
            EXPECT_TRUE(read) << c.name << ": " << read.error();
        }
    }
}

// Saving never turns a device, FIFO or socket into a file: only a regular file is
// replaced, or a new one made (also at the end of a link that names nothing yet).
TEST(Files, AtomicWriteReplacesOnlyRegularFiles) {
    auto dir = fresh_dir("atomic-odd-targets");
    ASSERT_EQ(::mkfifo((dir / "pipe.album").c_str(), 0600), 0);
    fs::create_symlink("pipe.album", dir / "link-to-pipe.album");
    fs::create_symlink("new.album", dir / "link-to-new.album");
    fs::create_directory(dir / "folder.album");
    const std::string not_regular(not_a_regular_file);
    const std::pair<const char*, std::string> refused[] = {
        {"pipe.album", not_regular}, {"link-to-pipe.album", not_regular}, {"folder.album", os_error_text(EISDIR)}};
    for (const auto& [name, error] : refused) {
        auto written = atomic_write(dir / name, std::string_view("{}"));
        ASSERT_FALSE(written) << name;
        EXPECT_EQ(written.error(), error) << name;
    }
    struct stat st {};
    ASSERT_EQ(::lstat((dir / "pipe.album").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(fs::is_directory(dir / "folder.album"));
    ASSERT_TRUE(atomic_write(dir / "link-to-new.album", std::string_view("new")));
    EXPECT_EQ(read_file_text(dir / "new.album").value(), "new");
    // Nothing else was left in the folder: no temporary file of the refused writes.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 5);
}

// Failure texts quote what they were given by a short prefix: an argument of
// megabytes is not copied into its error.
TEST(Messages, OversizedInputIsQuotedByAShortPrefix) {
    const std::string huge = "ả" + std::string(4 << 20, 'x');
    const std::pair<const char*, std::string> texts[] = {
        {"wrong type", Args("get_export_image", Json{{"maxPx", huge}}).optional_u32("maxPx").error()},
        {"unknown command", command_not_found(huge)},
        {"record field", describe_json_node(parse_json_node(Json(huge).dump()).value())},
    };
    for (const auto& [what, text] : texts) {
        EXPECT_LT(text.size(), 2 * quoted_bytes_max) << what;
        EXPECT_NE(text.find("ảxxxx"), std::string::npos) << what << ": " << text.substr(0, 300);
        EXPECT_NE(text.find("…"), std::string::npos) << what;
        EXPECT_TRUE(is_valid_utf8(text)) << what;
    }
    // Short texts stay whole, and a cut never splits a character.
    EXPECT_EQ(clip_for_message("ảnh.jpg"), "ảnh.jpg");
    EXPECT_EQ(clip_for_message("aảb", 3), "a…");  // "ả" takes three bytes
    EXPECT_EQ(clip_for_message("aảb", 4), "aả…");
}

// An album kept behind a symbolic link (a synced folder, a second disk) and one made
// private with chmod must stay so across saves.
TEST(Files, AtomicWriteThroughALinkWritesItsTargetAndKeepsTheMode) {
    auto dir = fresh_dir("atomic-link");
    fs::create_directories(dir / "real");
    const auto file = dir / "real" / "album.album";
    ASSERT_TRUE(atomic_write(file, std::string_view("one")));
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    fs::create_symlink("real/album.album", dir / "link.album");   // relative, as users make them
    fs::create_symlink(dir / "link.album", dir / "link2.album");  // a link to a link
    for (const char* name : {"link.album", "link2.album"}) {
        ASSERT_TRUE(atomic_write(dir / name, std::string_view(name)));
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / name))) << name;
        EXPECT_EQ(read_file_text(file).value(), name);
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
    }
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    ASSERT_TRUE(atomic_write(file, std::string_view("two")));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), fs::directory_iterator()), 1);
}

TEST(Paths, WithinComparesWholeComponents) {
    EXPECT_TRUE(is_within("/tmp/x", "/tmp"));
    EXPECT_TRUE(is_within("/tmp/x", "/tmp/"));
    EXPECT_FALSE(is_within("/tmp2/x", "/tmp"));
    EXPECT_FALSE(is_within("/tmp/../etc/x", "/tmp"));
}

TEST(Paths, DataFolderFollowsXdgAndPrivateTempIsPrivate) {
    auto dir = fresh_dir("xdg");
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    EXPECT_EQ(local_data_dir().value(), dir / "com.orvak.folioforge2");
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    setenv("HOME", dir.c_str(), 1);
    EXPECT_EQ(local_data_dir().value(), dir / ".local/share/com.orvak.folioforge2");
    unsetenv("XDG_DATA_HOME");

    auto runtime = dir / "run";
    fs::create_directories(runtime);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    auto priv = private_temp_dir();
    ASSERT_TRUE(priv);
    struct stat st {};
    ASSERT_EQ(stat(priv->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A folder others can enter is not used.
    chmod(priv->c_str(), 0755);
    EXPECT_FALSE(private_temp_dir());
    unsetenv("XDG_RUNTIME_DIR");
}

TEST(FileTypes, ExtensionsInOneLetterCaseAndTheImageSets) {
    struct Case {
        std::string_view path, extension;
        bool editor, import;
    };
    for (const Case& c :
         {Case{"/a/Photo 1.JPG", "jpg", true, true}, Case{"b.tar.GZ", "gz", false, false},
          Case{"/x/layout.PSB", "psb", true, false}, Case{"cam.HeIc", "heic", true, true},
          Case{"/d.jpg/readme", "", false, false}, Case{".bashrc", "", false, false}, Case{"/a/.jpg", "", false, false},
          Case{"name.", "", false, false}, Case{"..", "", false, false}, Case{"..jpg", "jpg", true, true},
          Case{"dir/", "", false, false}, Case{"Ảnh cưới.Tiff", "tiff", true, true},
          Case{"clip.webp", "webp", true, false}, Case{"", "", false, false}}) {
        EXPECT_EQ(lower_extension(c.path), c.extension) << c.path;
        EXPECT_EQ(has_extension_in(c.path, editor_image_extensions), c.editor) << c.path;
        EXPECT_EQ(has_extension_in(c.path, import_image_extensions), c.import) << c.path;
    }
    EXPECT_EQ(ascii_lower("ÁNH Đẹp.JPG"), "Ánh Đẹp.jpg");  // only ASCII letters change
    EXPECT_TRUE(ends_with_ignoring_ascii_case("Rose-01.BG.Jpg", ".bg.jpg"));
    EXPECT_TRUE(ends_with_ignoring_ascii_case(".bg.jpg", ".bg.jpg"));
    EXPECT_FALSE(ends_with_ignoring_ascii_case("bg.jpg", ".bg.jpg"));
    EXPECT_FALSE(ends_with_ignoring_ascii_case("rose.bg.jpeg", ".bg.jpg"));
    EXPECT_TRUE(equals_ignoring_ascii_case("MANIFEST", "manifest"));
    EXPECT_TRUE(equals_ignoring_ascii_case("A1b2", "a1B2"));
    EXPECT_FALSE(equals_ignoring_ascii_case("index", "indexes"));
    EXPECT_FALSE(equals_ignoring_ascii_case("Ánh", "ánh"));  // only ASCII letters fold
}

TEST(Unicode, IllFormedUtf8IsSkippedByItsLongestPossibleStart) {
    struct Case {
        std::string_view text;
        std::vector<std::pair<std::optional<char32_t>, std::size_t>> steps;  // character, bytes taken
    };
    const std::vector<Case> cases{
        {"a\xC3\xA1\xE1\xBA\xA3\xF0\x9F\x98\x80", {{U'a', 1}, {U'\u00E1', 2}, {U'\u1EA3', 3}, {U'\U0001F600', 4}}},
        {"\xE1\x80"
         "A",
         {{std::nullopt, 2}, {U'A', 1}}},                      // cut short before an ASCII letter
        {"\xF0\x9F\x98", {{std::nullopt, 3}}},                 // cut short by the end
        {"\xC0\xAF", {{std::nullopt, 1}, {std::nullopt, 1}}},  // overlong: no lead C0
        {"\xE0\x9F\xBF", {{std::nullopt, 1}, {std::nullopt, 1}, {std::nullopt, 1}}},  // overlong three bytes
        {"\xED\xA0\x80", {{std::nullopt, 1}, {std::nullopt, 1}, {std::nullopt, 1}}},  // a surrogate
        {"\xF4\x90\x80\x80", {{std::nullopt, 1}, {std::nullopt, 1}, {std::nullopt, 1}, {std::nullopt, 1}}},
        {"\x80\xFFz", {{std::nullopt, 1}, {std::nullopt, 1}, {U'z', 1}}},
    };
    for (const auto& c : cases) {
        std::size_t at = 0;
        for (const auto& [character, taken] : c.steps) {
            const std::size_t before = at;
            ASSERT_LT(at, c.text.size());
            EXPECT_EQ(next_utf8_char(c.text, at), character) << ::testing::PrintToString(c.text) << " at " << before;
            EXPECT_EQ(at - before, taken) << ::testing::PrintToString(c.text) << " at " << before;
        }
        EXPECT_EQ(at, c.text.size());
        EXPECT_EQ(is_valid_utf8(c.text),
                  std::ranges::all_of(c.steps, [](const auto& s) { return s.first.has_value(); }));
    }
}

TEST(Unicode, LetterDigitAndNumberClasses) {
    struct Case {
        char32_t c;
        bool letter, digit, number;
    };
    for (const Case& c :
         {Case{U'a', true, false, false}, Case{U'\u1EA2', true, false, false},  // Ả
          Case{U'\u4E2D', true, false, false},                                  // 中
          Case{U'7', false, true, true}, Case{U'\u0663', false, true, true},    // Arabic-Indic three
          Case{U'\u216B', false, false, true},                                  // Roman numeral twelve
          Case{U'\u00BD', false, false, true},                                  // one half
          Case{U'\u0301', false, false, false},                                 // a combining accent on its own
          Case{U'-', false, false, false}, Case{U' ', false, false, false}, Case{U'\U0001F600', false, false, false}}) {
        EXPECT_EQ(is_letter(c.c), c.letter) << std::hex << std::uint32_t(c.c);
        EXPECT_EQ(is_decimal_digit(c.c), c.digit) << std::hex << std::uint32_t(c.c);
        EXPECT_EQ(is_number(c.c), c.number) << std::hex << std::uint32_t(c.c);
    }
}

}  // namespace
}  // namespace kalemo

namespace kalemo {
namespace {

TEST(Uploads, AreTakenOnceByTheirIdAndCountedWhileHeld) {
    const std::uint64_t before = uploads::held_bytes();
    const auto a = uploads::hold(uploads::Bytes{1, 2, 3});
    const auto b = uploads::hold(uploads::Bytes(10, 7));
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(uploads::held_bytes(), before + 13);
    EXPECT_EQ(uploads::take(*a), std::optional(uploads::Bytes{1, 2, 3}));
    EXPECT_FALSE(uploads::take(*a));
    EXPECT_FALSE(uploads::take("no such id"));
    EXPECT_EQ(uploads::held_bytes(), before + 10);
    EXPECT_EQ(uploads::take(*b)->size(), 10u);
    EXPECT_EQ(uploads::held_bytes(), before);
}

// What uploads being read have claimed counts against the bound with what is held, before
// any buffer is made; a claim's room passes to its bytes once they are held.
TEST(Uploads, ClaimsCountAgainstTheBoundBeforeTheBytesArrive) {
    const std::uint64_t held_before = uploads::held_bytes();
    const std::uint64_t room = uploads::max_held_bytes - held_before - uploads::claimed_bytes();
    std::string kept;
    {
        uploads::Claim first;
        ASSERT_TRUE(first.grow_to(room));
        uploads::Claim second;
        EXPECT_FALSE(second.grow_to(1));         // the bound is claimed whole
        EXPECT_FALSE(uploads::hold({1, 2, 3}));  // and nothing else is held beside it
        EXPECT_EQ(second.bytes(), 0u);
        // The first claim's bytes arrive: held in its room, which the rest of it is given back.
        auto id = uploads::hold(uploads::Bytes(3, 9), first);
        ASSERT_TRUE(id);
        kept = *id;
        EXPECT_EQ(first.bytes(), 0u);
        EXPECT_EQ(uploads::held_bytes(), held_before + 3);
        EXPECT_TRUE(second.grow_to(room - 3));
        EXPECT_FALSE(second.grow_to(room - 2));
    }
    // Claims that end give their room back.
    EXPECT_EQ(uploads::held_bytes() + uploads::claimed_bytes(), held_before + 3);
    EXPECT_EQ(uploads::take(kept)->size(), 3u);
}

}  // namespace
}  // namespace kalemo
