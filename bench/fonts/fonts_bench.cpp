// Font folder scans and the large font of the page-side benchmark.
//
//   bench_fonts scan [folder ...]   cold and warm scans of the folders (the system font folders
//                                   when none are given) beside fc-scan over the same files,
//                                   each the median of its runs; prints one line of figures.
//   bench_fonts large <file> <MB>   writes a TrueType font of about that size (DejaVu Sans with
//                                   a padding table) for the load benchmark.

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <tbb/global_control.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fonts/font_info.hpp"
#include "fonts/index_file.hpp"
#include "fonts/scan.hpp"
#include "fonts/test_sfnt.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace kalemo;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::ranges::sort(v);
    return v[v.size() / 2];
}

std::vector<std::string> system_folders() {
    std::vector<std::string> out{"/usr/share/fonts", "/usr/local/share/fonts"};
    if (const char* home = std::getenv("HOME")) {
        out.push_back(std::string(home) + "/.local/share/fonts");
        out.push_back(std::string(home) + "/.fonts");
    }
    std::erase_if(out, [](const std::string& f) { return !fs::is_directory(f); });
    return out;
}

// The files a scan describes: regular font files below the folder, links not followed.
std::vector<std::string> font_files(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && !it->is_symlink(ec) && fonts::is_font_file(it->path()))
            out.push_back(it->path().string());
    return out;
}

bool run_quiet(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Moves the folders' own cache files aside for a cold scan and puts them back afterwards.
struct CachesAside {
    std::vector<fs::path> moved;
    explicit CachesAside(const std::vector<std::string>& folders) {
        for (const auto& f : folders) {
            fs::path cache = fs::path(f) / fonts::index_file_name, aside = cache;
            aside += ".bench-aside";
            std::error_code ec;
            if (fs::exists(cache, ec)) {
                fs::rename(cache, aside, ec);
                if (!ec) moved.push_back(cache);
            }
        }
    }
    ~CachesAside() {
        for (const auto& cache : moved) {
            fs::path aside = cache;
            aside += ".bench-aside";
            std::error_code ec;
            fs::rename(aside, cache, ec);
        }
    }
    CachesAside(const CachesAside&) = delete;
    CachesAside& operator=(const CachesAside&) = delete;
};

void remove_caches(const std::vector<std::string>& folders, const fs::path& data) {
    std::error_code ec;
    for (const auto& f : folders) fs::remove(fs::path(f) / fonts::index_file_name, ec);
    fs::remove_all(data / "font-index", ec);
}

int scan(std::vector<std::string> folders) {
    if (folders.empty()) folders = system_folders();
    std::vector<std::string> files;
    for (const auto& f : folders) {
        auto found = font_files(f);
        files.insert(files.end(), found.begin(), found.end());
    }
    if (files.empty()) {
        std::printf("no font files below the folders\n");
        return 1;
    }
    const fs::path data = fs::temp_directory_path() / ("kalemo-bench-fonts-" + std::to_string(getpid()));
    const CachesAside aside(folders);
    std::vector<std::string> fc{"fc-scan", "--format", "%{family}\n"};
    fc.insert(fc.end(), files.begin(), files.end());
    if (!run_quiet(fc)) {
        std::printf("fc-scan did not run (package fontconfig)\n");
        return 1;
    }  // also fills the page cache, so every figure below reads files from memory

    const int runs = 5;
    std::vector<double> fc_ms, cold_ms, cold1_ms, warm_ms;
    std::size_t described = 0;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        run_quiet(fc);
        fc_ms.push_back(ms_since(start));

        remove_caches(folders, data);
        start = Clock::now();
        described = 0;
        for (const auto& f : folders)
            if (auto s = fonts::scan_folder(f, data)) described += s->fonts.size();
        cold_ms.push_back(ms_since(start));

        start = Clock::now();
        for (const auto& f : folders) (void)fonts::scan_folder(f, data);
        warm_ms.push_back(ms_since(start));

        // fc-scan works on one thread: the same cold scan on one thread is the like-for-like figure.
        remove_caches(folders, data);
        const tbb::global_control one_thread(tbb::global_control::max_allowed_parallelism, 1);
        start = Clock::now();
        for (const auto& f : folders) (void)fonts::scan_folder(f, data);
        cold1_ms.push_back(ms_since(start));
    }
    remove_caches(folders, data);
    std::error_code ec;
    fs::remove_all(data, ec);
    const double fc_m = median(fc_ms), cold = median(cold_ms), cold1 = median(cold1_ms), warm = median(warm_ms);
    std::printf(
        "font folder scan: %zu files (%zu described) in %zu folders, median of %d: cold %.1f ms (one thread %.1f ms), "
        "warm %.2f ms, fc-scan %.1f ms; fc-scan / cold %.2f (one thread %.2f), fc-scan / warm %.1f\n",
        files.size(), described, folders.size(), runs, cold, cold1, warm, fc_m, fc_m / cold, fc_m / cold1, fc_m / warm);
    return 0;
}

int large(const fs::path& file, double megabytes) {
    auto font = fonts::testing::read_sfnt(fonts::testing::installed_font("DejaVuSans.ttf"));
    if (font.tables.empty()) {
        std::printf("DejaVuSans.ttf is not installed\n");
        return 1;
    }
    const std::size_t target = static_cast<std::size_t>(megabytes * 1024 * 1024);
    std::size_t size = 0;
    for (const auto& t : font.tables) size += t.second.size();
    // A private table that no reader interprets carries the bulk, as the glyph outlines of a large CJK font would.
    fonts::testing::Bytes padding(target > size ? target - size : 0);
    for (std::size_t i = 0; i < padding.size(); ++i) padding[i] = static_cast<unsigned char>(i * 2654435761u >> 24);
    font.tables["zpad"] = std::move(padding);
    fonts::testing::write_bytes(file, fonts::testing::write_sfnt(font));
    std::printf("%s\n", file.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "scan") return scan(std::vector<std::string>(argv + 2, argv + argc));
    if (mode == "large" && argc == 4) return large(argv[2], std::atof(argv[3]));
    std::fprintf(stderr, "usage: bench_fonts scan [folder ...] | large <file> <MB>\n");
    return 2;
}
