#pragma once
// A document mapped read-only into memory: the reader's offsets point into
// the mapping, and nothing is copied.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "psd/byte_cursor.hpp"

namespace kalemo::psd {

class MappedFile {
public:
    // Fails with the operating system's text ("… (os error N)").
    [[nodiscard]] static std::expected<MappedFile, std::string> open(const std::filesystem::path& path);
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    // Valid while this object lives. A file that shrinks while mapped would
    // fault on access, so documents are only read from files nobody truncates.
    Bytes bytes() const { return {m_data, m_size}; }

private:
    MappedFile(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};

}  // namespace kalemo::psd
