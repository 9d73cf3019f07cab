#pragma once
// A document read whole into memory: the reader's offsets point into that
// copy. It is not mapped: a file that shrinks while mapped (an editor saving
// in place, a sync client, a removed disk) faults the process on access,
// while a copy can only come out short, which the reader already refuses.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "psd/byte_cursor.hpp"

namespace kalemo::psd {

class MappedFile {
public:
    // Fails with the operating system's text ("… (os error N)").
    [[nodiscard]] static std::expected<MappedFile, std::string> open(const std::filesystem::path& path);

    // Valid while this object lives; files cut short while read give fewer bytes.
    Bytes bytes() const { return {m_data.data(), m_data.size()}; }

private:
    explicit MappedFile(std::vector<std::uint8_t> data) : m_data(std::move(data)) {}
    std::vector<std::uint8_t> m_data;
};

}  // namespace kalemo::psd
