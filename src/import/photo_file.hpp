#pragma once
// A photo file read in parts: the start first, the rest once there is room.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "lib/unique_fd.hpp"

namespace kalemo::import {

struct PhotoFile {
    std::unique_ptr<UniqueFd> fd;
    std::uint64_t size = 0;

    // Only a regular file of at most the photo read limit; fails with the
    // operating system's text or the refusal's cause, as reading it whole would.
    static std::expected<PhotoFile, std::string> open(const std::string& path);
    // `count` bytes from `offset`, fewer at the end of the file.
    std::expected<std::vector<unsigned char>, std::string> read(std::uint64_t offset, std::uint64_t count) const;
    // Appends the file's bytes from `from` to its end to `bytes`, read in place.
    std::expected<void, std::string> append(std::vector<unsigned char>& bytes, std::uint64_t from) const;
};

}  // namespace kalemo::import
