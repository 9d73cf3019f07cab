#pragma once
// A document read whole into memory: the reader's offsets point into that
// copy. It is not mapped: a file that shrinks while mapped (an editor saving
// in place, a sync client, a removed disk) faults the process on access,
// while a copy can only come out short, which the reader already refuses.

#include <cstdint>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "psd/byte_cursor.hpp"

namespace kalemo::psd {

class MappedFile {
public:
    // Fails with the operating system's text ("… (os error N)").
    [[nodiscard]] static std::expected<MappedFile, std::string> open(const std::filesystem::path& path);

    // Valid while this object lives; files cut short while read give fewer bytes.
    Bytes bytes() const { return {m_data.get(), m_size}; }

private:
    struct Free {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    using Buffer = std::unique_ptr<std::uint8_t[], Free>;
    MappedFile(Buffer data, std::size_t size) : m_data(std::move(data)), m_size(size) {}
    Buffer m_data;
    std::size_t m_size;
};

}  // namespace kalemo::psd
