#pragma once
// A FAT32 drive for tests: an image made by mkfs.fat and mounted through FUSE by fusefat, so
// writes meet what a memory card or USB stick answers (no modes, no hard links, no rename
// flags) also where the kernel has no vfat of its own.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace kalemo::testing {

// Runs `argv` (no shell) with its output dropped; true when it exits with 0.
inline bool run_quietly(std::vector<std::string> argv) {
    std::vector<char*> pointers;
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int started = ::posix_spawn(&child, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return false;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class FatDrive {
public:
    // Makes a 64 MiB image in `dir` and mounts it at `dir`/drive.
    explicit FatDrive(const std::filesystem::path& dir) : m_image(dir / "fat32.img"), m_mount(dir / "drive") {
        std::filesystem::create_directories(m_mount);
        std::ofstream(m_image, std::ios::binary).close();
        std::filesystem::resize_file(m_image, std::uintmax_t{64} << 20);
        if (!run_quietly({"/sbin/mkfs.fat", "-F", "32", m_image.string()})) {
            m_problem = "mkfs.fat could not make the image";
            return;
        }
        // fusefat returns once the drive is mounted, leaving its server running until the unmount.
        if (!run_quietly({"/usr/bin/fusefat", "-o", "rw+", m_image.string(), m_mount.string()})) {
            m_problem = "fusefat could not mount the image";
            return;
        }
        struct stat drive {
        }, parent{};
        m_mounted =
            ::stat(m_mount.c_str(), &drive) == 0 && ::stat(dir.c_str(), &parent) == 0 && drive.st_dev != parent.st_dev;
        if (!m_mounted) m_problem = "the image is not mounted";
    }
    ~FatDrive() {
        if (m_mounted) run_quietly({"/bin/fusermount", "-u", "-z", m_mount.string()});
    }
    FatDrive(const FatDrive&) = delete;
    FatDrive& operator=(const FatDrive&) = delete;

    // Empty once mounted, else why not.
    const std::string& problem() const { return m_problem; }
    const std::filesystem::path& root() const { return m_mount; }

private:
    std::filesystem::path m_image;
    std::filesystem::path m_mount;
    std::string m_problem;
    bool m_mounted = false;
};

}  // namespace kalemo::testing
