#include "psd/rebuild_runner.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <thread>
#include <vector>

#include "lib/message_text.hpp"
#include "lib/os_error.hpp"
#include "lib/unicode.hpp"
#include "lib/unique_fd.hpp"

extern char** environ;  // NOLINT: the process environment, as POSIX declares it

namespace kalemo::psd {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::string_view script_name = "rebuild_one.py";
constexpr std::size_t stderr_message_chars = 400;

std::optional<fs::path> script_in(const std::string& builder_dir) {
    const fs::path dir(builder_dir);
    if (!dir.is_absolute()) return std::nullopt;
    std::error_code error;
    if (!fs::is_directory(dir, error)) return std::nullopt;
    return dir / script_name;
}

// A script the program runs must be the user's own: a regular file (not a link) in a folder,
// both owned by this user and writable by no one else, so no other account and no other
// program's write into a shared folder decides what runs.
bool is_users_own_script(const fs::path& path) {
    struct stat file {
    }, folder{};
    if (::lstat(path.c_str(), &file) != 0 || ::stat(path.parent_path().c_str(), &folder) != 0) return false;
    const auto own = [](const struct stat& st) { return st.st_uid == ::getuid() && (st.st_mode & 022) == 0; };
    return S_ISREG(file.st_mode) && own(file) && S_ISDIR(folder.st_mode) && own(folder);
}

// The first executable regular file named `name` in an absolute entry of `search_path`.
// Relative and empty entries (the working folder) are passed over: which program they
// name depends on where the program happened to be started.
std::optional<std::string> find_program(std::string_view name, std::string_view search_path) {
    while (!search_path.empty()) {
        const auto colon = search_path.find(':');
        const std::string_view entry = search_path.substr(0, colon);
        search_path = colon == std::string_view::npos ? std::string_view{} : search_path.substr(colon + 1);
        if (entry.empty() || entry.front() != '/') continue;
        const std::string candidate = (fs::path(entry) / name).string();
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

// The process environment without the store's address and token, with the script's output
// encoding fixed.
std::vector<std::string> child_environment() {
    std::vector<std::string> env;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (text.starts_with("FOLIOFORGE2_KHO_") || text.starts_with("PYTHONIOENCODING=")) continue;
        env.emplace_back(text);
    }
    env.emplace_back("PYTHONIOENCODING=utf-8");
    return env;
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    for (auto& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

// The last `limit` bytes of a stream.
class Tail {
public:
    explicit Tail(std::size_t limit) : limit_(limit) {}
    void append(const char* data, std::size_t size) {
        bytes_.append(data, size);
        // Trimmed in steps of at least `limit` bytes so that each byte is moved a bounded
        // number of times.
        if (bytes_.size() > 2 * limit_ + 65536) bytes_.erase(0, bytes_.size() - limit_);
    }
    std::string take() && {
        if (bytes_.size() > limit_) bytes_.erase(0, bytes_.size() - limit_);
        return std::move(bytes_);
    }

private:
    std::size_t limit_;
    std::string bytes_;
};

struct Finished {
    int status = 0;
    std::string out;
    std::string err;
};

enum class Failure { launch, too_long, wait };

struct RunError {
    Failure failure;
    int error_number = 0;
};

struct Pipe {
    UniqueFd read{-1};
    UniqueFd write{-1};
};

std::expected<Pipe, int> make_pipe() {
    std::array<int, 2> fds{};
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) return std::unexpected(errno);
    return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

void kill_group(pid_t pid) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
}

int remaining_ms(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : int(std::min<long long>(left, 1000 * 60 * 60));
}

// Reads both streams at once (a child that fills one pipe while the parent waits on the
// other would hang), then waits for the child; both within the deadline.
std::expected<Finished, RunError> collect(pid_t pid, UniqueFd out_fd, UniqueFd err_fd, const ToolLimits& limits,
                                          Clock::time_point deadline) {
    Tail out(limits.output_bytes);
    Tail err(limits.output_bytes);
    std::array<pollfd, 2> fds{{{out_fd.get(), POLLIN, 0}, {err_fd.get(), POLLIN, 0}}};
    std::array<Tail*, 2> tails{&out, &err};
    std::array<char, 65536> buffer{};
    int open_streams = 2;
    while (open_streams > 0) {
        const int ready = ::poll(fds.data(), fds.size(), remaining_ms(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) {
            const int error_number = errno;
            kill_group(pid);
            return std::unexpected(RunError{Failure::wait, error_number});
        }
        if (ready == 0) {
            kill_group(pid);
            return std::unexpected(RunError{Failure::too_long});
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t got = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) continue;
            if (got > 0) {
                tails[i]->append(buffer.data(), std::size_t(got));
                continue;
            }
            fds[i].fd = -1;  // end of stream (or a read error, which ends it too)
            --open_streams;
        }
    }
    // The streams are closed; a child that closed them early may still run.
    int status = 0;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) return std::unexpected(RunError{Failure::wait, errno});
        if (Clock::now() >= deadline) {
            kill_group(pid);
            return std::unexpected(RunError{Failure::too_long});
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    return Finished{status, std::move(out).take(), std::move(err).take()};
}

// Starts `program` with `argv` in a process group of its own, stdin from /dev/null, its
// output into two pipes and no other descriptor, and collects what it writes.
std::expected<Finished, RunError> run_program(const std::string& program, std::vector<std::string> argv,
                                              const ToolLimits& limits, Clock::time_point deadline) {
    auto out = make_pipe();
    if (!out) return std::unexpected(RunError{Failure::launch, out.error()});
    auto err = make_pipe();
    if (!err) return std::unexpected(RunError{Failure::launch, err.error()});

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, out->write.get(), STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, err->write.get(), STDERR_FILENO);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // Its own group, so that a run past its time is ended with every process it started;
    // no blocked or ignored signal of this process passes on to it.
    sigset_t no_signals;
    sigset_t defaults;
    sigemptyset(&no_signals);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGCHLD}) sigaddset(&defaults, sig);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    ::posix_spawnattr_setsigmask(&attributes, &no_signals);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    auto env = child_environment();
    auto env_pointers = pointers_to(env);
    auto argv_pointers = pointers_to(argv);
    pid_t pid = 0;
    const int started =
        ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv_pointers.data(), env_pointers.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    if (started != 0) return std::unexpected(RunError{Failure::launch, started});

    // The child holds the write ends now; the parent's copies would keep the streams open.
    out->write = UniqueFd(-1);
    err->write = UniqueFd(-1);
    return collect(pid, std::move(out->read), std::move(err->read), limits, deadline);
}

// UTF-8 text with each ill-formed sequence replaced by U+FFFD.
std::string valid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t start = at;
        if (next_utf8_char(bytes, at))
            out.append(bytes.substr(start, at - start));
        else
            out.append("\xEF\xBF\xBD");
    }
    return out;
}

bool is_white_space(char32_t c) {
    // Unicode's White_Space property.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool opens_object(std::string_view line) {
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = at;
        const auto c = next_utf8_char(line, at);
        if (!c || !is_white_space(*c)) return line[start] == '{';
    }
    return false;
}

// The last line (without its "\n" or "\r\n") whose first non-blank character is "{".
std::optional<std::string> answer_line(std::string_view text) {
    if (text.ends_with('\n')) text.remove_suffix(1);
    while (true) {
        const auto break_at = text.rfind('\n');
        std::string_view line = break_at == std::string_view::npos ? text : text.substr(break_at + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (opens_object(line)) return std::string(line);
        if (break_at == std::string_view::npos) return std::nullopt;
        text = text.substr(0, break_at);
    }
}

std::string first_chars(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t n = 0; n < count && at < text.size(); ++n) next_utf8_char(text, at);
    return std::string(text.substr(0, at));
}

}  // namespace

bool builder_script_exists(const std::string& builder_dir) {
    const auto script = script_in(builder_dir);
    return script && is_users_own_script(*script);
}

std::expected<std::string, std::string> run_rebuild_tool(const RebuildJob& job, const ToolLimits& limits,
                                                         const std::optional<std::string>& search_path) {
    const auto script = script_in(job.builder_dir);
    const fs::path shown = script ? *script : fs::path(job.builder_dir) / script_name;
    if (!script || !is_users_own_script(*script))
        return std::unexpected(fmt::format(fmt::runtime(MSG_NO_BUILDER), clip_for_message(shown.string())));

    std::string path_text;
    if (search_path) {
        path_text = *search_path;
    } else if (const char* from_env = std::getenv("PATH")) {
        path_text = from_env;
    }
    const auto deadline = Clock::now() + limits.time;
    int launch_error = ENOENT;
    std::optional<Finished> finished;
    for (std::string_view name : {"python3", "python"}) {
        const auto program = find_program(name, path_text);
        if (!program) {
            launch_error = ENOENT;
            continue;
        }
        auto run = run_program(
            *program,
            {*program, script->string(), "--kind", job.kind, "--psd", job.psd, "--out", job.out_dir, "--id", job.id},
            limits, deadline);
        if (run) {
            finished = std::move(*run);
            break;
        }
        if (run.error().failure == Failure::too_long) return std::unexpected(std::string(MSG_BUILDER_TOO_LONG));
        if (run.error().failure == Failure::wait)
            return std::unexpected(fmt::format(fmt::runtime(MSG_NO_PYTHON), os_error_text(run.error().error_number)));
        launch_error = run.error().error_number;  // a launch error: the next name is tried
    }
    if (!finished) return std::unexpected(fmt::format(fmt::runtime(MSG_NO_PYTHON), os_error_text(launch_error)));

    const bool succeeded = WIFEXITED(finished->status) && WEXITSTATUS(finished->status) == 0;
    auto line = answer_line(valid_utf8(finished->out));
    if (succeeded) return line.value_or(std::string());
    if (line) return std::unexpected(std::move(*line));
    return std::unexpected(first_chars(valid_utf8(finished->err), stderr_message_chars));
}

}  // namespace kalemo::psd
