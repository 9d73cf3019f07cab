#pragma once
// A document kept open and read range by range. Only its header and layer
// records are held in memory; channel data and the merged image are read as
// they are decoded, each through a small window of its own. Fresh pages cost
// more than reading into them, so holding a large document, or even its
// largest channel, whole would cost more than all of its decoding on some
// machines.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "lib/unique_fd.hpp"
#include "psd/byte_cursor.hpp"

namespace kalemo::psd {

struct PsdDoc;

class DocFile {
public:
    // Fails with the operating system's text ("… (os error N)").
    [[nodiscard]] static std::expected<std::shared_ptr<DocFile>, std::string> open(const std::filesystem::path& path);

    // The length as it was when opened: bytes appended meanwhile are not read.
    std::uint64_t size() const { return m_size; }
    // Reads into `out` from `offset`; the count read, fewer when the file is
    // shorter now (it shrank while open) or on a read error.
    std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) const;

    DocFile(UniqueFd fd, std::uint64_t size) : m_fd(std::move(fd)), m_size(size) {}

private:
    friend std::expected<PsdDoc, std::string> parse_psd_file(std::shared_ptr<DocFile> file);
    UniqueFd m_fd;
    std::uint64_t m_size;
    std::vector<std::uint8_t> m_head;  // what the parsed document's `bytes` view
};

// Parses the document in `file`, reading only its header and layer records
// (the whole file when those alone do not parse, so that a damaged document
// fails exactly as parse_psd fails on all of its bytes).
[[nodiscard]] std::expected<PsdDoc, std::string> parse_psd_file(std::shared_ptr<DocFile> file);

// One stored range of a document (a channel's data, or all of it), read
// forward through a window of its own: only the window is held, so a channel
// of hundreds of megabytes costs a megabyte of memory, always the same pages.
// Views are cut at the range's end and come out shorter where the file was
// cut short while open; a view lives until the next call.
class StreamedRange {
public:
    static constexpr std::size_t WINDOW = std::size_t(1) << 20;

    // Bytes already in memory.
    explicit StreamedRange(Bytes bytes) : m_memory(bytes), m_size(bytes.size()) {}
    // [offset, offset + length) of `doc`, cut at its end: a view of its memory
    // when it holds the range, else read from its file, at least `window`
    // bytes at a time, so that ranges met in order come in large reads.
    StreamedRange(const PsdDoc& doc, std::uint64_t offset, std::uint64_t length, std::size_t window = WINDOW);
    StreamedRange(StreamedRange&&) noexcept = default;
    StreamedRange& operator=(StreamedRange&&) noexcept = default;

    std::uint64_t size() const { return m_size; }
    // [at, at + length) of the range.
    Bytes view(std::uint64_t at, std::uint64_t length);
    // [at, at + length) of the range as a range of its own, cut at this one's
    // end, with an empty window of `window` bytes.
    StreamedRange part(std::uint64_t at, std::uint64_t length, std::size_t window = WINDOW) const;

private:
    StreamedRange() = default;
    Bytes m_memory;
    const DocFile* m_file = nullptr;
    std::uint64_t m_offset = 0, m_size = 0;
    std::size_t m_window = 0;
    // Not value-initialised: every byte viewed was read first.
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::size_t m_capacity = 0;
    std::uint64_t m_buffer_at = 0;
    std::size_t m_buffer_used = 0;
};

// All of the document, for reads anywhere in it.
StreamedRange whole_document(const PsdDoc& doc, std::size_t window = 1);

// The document's length: of its memory, or of its file when opened.
std::uint64_t doc_size(const PsdDoc& doc);

}  // namespace kalemo::psd
