#pragma once
// Files written beside their targets under names of their own, then put into place together:
// every target gets its new file, or none does.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "lib/files.hpp"

namespace kalemo {

class StagedWrites {
public:
    // Staged files are named "<target><tag>.<pid>.<n>", so sweeps that know the tag find
    // what a killed process left (remove_leftover_temporaries).
    explicit StagedWrites(std::string tag, Durability durability = Durability::synced);
    ~StagedWrites();  // removes what was staged and not put into place
    StagedWrites(const StagedWrites&) = delete;
    StagedWrites& operator=(const StagedWrites&) = delete;

    // Writes the file under its staged name (parents created); a target staged twice ends
    // with its last bytes. Fails with the OS text. Safe from several threads.
    std::expected<void, std::string> stage(const std::filesystem::path& target, std::span<const unsigned char> bytes);

    // Renames every staged file over its target, in the order first staged. When one fails,
    // the targets already replaced get their earlier files back and those that did not exist
    // are removed again, and the OS text of the failure is answered.
    std::expected<void, std::string> commit();

    std::uint64_t size() const;

private:
    struct Staged {
        std::filesystem::path target;
        std::filesystem::path staged;
    };
    struct Placed {
        std::filesystem::path target;
        std::filesystem::path earlier;  // the replaced file, kept under a name of its own; empty when none
    };
    std::filesystem::path fresh_name(const std::filesystem::path& target) const;
    std::expected<Placed, int> place(const Staged& file) const;

    std::string m_tag;
    Durability m_durability;
    mutable std::mutex m_mutex;
    std::vector<Staged> m_files;
};

}  // namespace kalemo
