/*
 * Parses the writer's process id out of temporary file names and deletes the files whose writer no
 * longer runs. A folder walk passes each regular file's name through the parser, then asks the
 * kernel about the process id, and unlinks only after the caller's exception check.
 */
#include "lib/leftovers.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "lib/dir_walk.hpp"

namespace kalemo {

namespace fs = std::filesystem;

// Signal 0 delivers nothing and only tests for existence. Zero and negative ids are ruled out
// first because kill would take them as process groups.
bool process_alive(long pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

namespace {

// Takes ".<digits>" off the end of `name`; the number, or nothing when it is not there.
std::optional<long> take_number(std::string_view& name) {
    std::size_t digits = 0;
    // Stopping at 18 digits keeps the value inside a 64-bit long; a longer run then fails the dot
    // test below.
    while (digits < name.size() && digits < 18 && name[name.size() - 1 - digits] >= '0' &&
           name[name.size() - 1 - digits] <= '9')
        ++digits;
    if (digits == 0 || digits == name.size() || name[name.size() - 1 - digits] != '.') return std::nullopt;
    long value = 0;
    for (char c : name.substr(name.size() - digits)) value = value * 10 + (c - '0');
    name.remove_suffix(digits + 1);
    return value;
}

}  // namespace

std::optional<long> temporary_name_pid(std::string_view name, std::string_view tag) {
    // Reads from the end: with tag ".tmp", "a.json.tmp.812.3" loses ".3", then yields 812 and
    // leaves "a.json.tmp".
    if (!take_number(name)) return std::nullopt;
    auto pid = take_number(name);
    if (!pid || !name.ends_with(tag) || name.size() == tag.size()) return std::nullopt;
    return pid;
}

std::uint64_t remove_leftover_temporaries(const fs::path& folder, std::initializer_list<std::string_view> tags,
                                          bool recursive, const std::function<bool(const std::string&)>& keep) {
    const long own = ::getpid();
    auto leftover = [&](std::string_view name) {
        for (std::string_view tag : tags)
            if (auto pid = temporary_name_pid(name, tag); pid && *pid != own && !process_alive(*pid)) return true;
        return false;
    };
    std::uint64_t removed = 0;
    // Pending folders, each with its path relative to the start, which is the form `keep`
    // receives.
    std::vector<std::pair<fs::path, std::string>> folders{{folder, ""}};
    while (!folders.empty()) {
        auto [dir, relative] = std::move(folders.back());
        folders.pop_back();
        auto walk = DirWalk::open(dir);
        if (!walk) continue;
        while (auto entry = collect_dir_entries(*walk)) {
            const std::string name = relative.empty() ? entry->name : relative + "/" + entry->name;
            if (entry->type == EntryType::directory && recursive) folders.emplace_back(entry->path, name);
            if (entry->type != EntryType::regular || !leftover(entry->name) || (keep && keep(name))) continue;
            if (::unlink(entry->path.c_str()) == 0) ++removed;
        }
    }
    return removed;
}

}  // namespace kalemo
