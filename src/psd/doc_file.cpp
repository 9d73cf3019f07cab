/*
 * Lets a document stay on disk while it is parsed and decoded. records_end follows the length
 * fields to find how long a prefix must be held, parse_psd_file reads that prefix into
 * DocFile::m_head and parses it, and the PsdDoc then owns the DocFile whose memory it views. Later
 * reads go through StreamedRange, which settles at construction whether it serves from memory or
 * from the file. A short read is not reported as an error here: it comes out as a shorter view.
 */
#include "psd/doc_file.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "lib/files.hpp"
#include "lib/huge_pages.hpp"
#include "psd/reader.hpp"

namespace kalemo::psd {

std::expected<std::shared_ptr<DocFile>, std::string> DocFile::open(const std::filesystem::path& path) {
    auto file = open_regular_file(path, read_limit::psd);
    if (!file) return std::unexpected(std::move(file.error()));
    return std::make_shared<DocFile>(std::move(file->fd), file->size);
}

std::size_t DocFile::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
    std::size_t got = 0;
    while (got < out.size()) {
        // pread takes its own offset and leaves the descriptor's position alone, so threads
        // decoding different layers can share one DocFile.
        const ssize_t n = ::pread(m_fd.get(), out.data() + got, out.size() - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        // End of file (0) and a read error both stop here, keeping the bytes already read; the
        // caller sees only the count.
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

namespace {

// Big-endian fields of the file read through a small window, for walking the
// layer records without reading what lies between them.
class FieldReader {
public:
    explicit FieldReader(const DocFile& file) : m_file(file) {}
    // None past the file's end.
    std::optional<std::uint64_t> read(std::uint64_t offset, unsigned width) {
        // Compared by subtraction, after the first test rules out underflow, so a huge offset
        // cannot wrap round and pass.
        if (offset >= m_file.size() || m_file.size() - offset < width) return std::nullopt;
        if (offset < m_at || offset + width > m_at + m_window.size()) {
            m_window.resize(std::size_t(64) << 10);
            // Trimmed to what was really read, so the zeros from the resize before are never taken
            // for file content.
            m_window.resize(m_file.read_at(offset, m_window));
            m_at = offset;
            if (m_window.size() < width) return std::nullopt;
        }
        std::uint64_t v = 0;
        for (unsigned i = 0; i < width; ++i) v = (v << 8) | m_window[offset - m_at + i];
        return v;
    }

private:
    const DocFile& m_file;
    std::vector<std::uint8_t> m_window;
    std::uint64_t m_at = 0;
};

// Where the layer records end (the channel data begins), as far as their
// lengths tell; the file's size when one points past it.
std::uint64_t records_end(const DocFile& file) {
    FieldReader f(file);
    const std::uint64_t size = file.size();
    const auto version = f.read(4, 2);
    if (!version) return size;
    // Version 2 stores section and channel lengths in 8 bytes instead of 4, so a channel entry
    // (2-byte id and length) takes 10 bytes instead of 6.
    const unsigned len = *version == 2 ? 8 : 4;
    const unsigned channel_entry = 2 + len;
    std::uint64_t at = 26;
    auto skip_section = [&](unsigned width) {
        const auto n = f.read(at, width);
        // Bounding the length by the file's size first keeps the addition below from wrapping.
        if (!n || *n > size) return false;
        at += width + *n;
        return at <= size;
    };
    if (!skip_section(4) || !skip_section(4)) return size;  // colour data, resources
    const auto section = f.read(at, len);
    if (!section) return size;
    at += len;
    if (*section == 0) return at;
    const auto info = f.read(at, len);
    if (!info) return size;
    at += len;
    if (*info == 0) return at;
    const auto raw_count = f.read(at, 2);
    if (!raw_count) return size;
    at += 2;
    // The count is signed and its magnitude is the number of records: 0xFFFE reads as -2 and gives
    // 2. Negating as int also keeps -32768 in range.
    const auto signed_count = static_cast<std::int16_t>(*raw_count);
    const unsigned count = signed_count < 0 ? unsigned(-int(signed_count)) : unsigned(signed_count);
    for (unsigned i = 0; i < count; ++i) {
        const auto channels = f.read(at + 16, 2);
        if (!channels) return size;
        // A record with 3 channels in version 1 takes 18 + 3 × 6 + 12 = 48 bytes before the length
        // of its extra data.
        at += 18 + std::uint64_t(*channels) * channel_entry + 12;
        const auto extra = f.read(at, 4);
        if (!extra) return size;
        at += 4 + *extra;
        if (at > size) return size;
    }
    return at;
}

}  // namespace

std::expected<PsdDoc, std::string> parse_psd_file(std::shared_ptr<DocFile> file) {
    auto read_head = [&](std::uint64_t length) {
        std::vector<std::uint8_t>& head = file->m_head;
        head.clear();
        reserve_bytes(head, static_cast<std::size_t>(length));
        head.resize(static_cast<std::size_t>(length));
        head.resize(file->read_at(0, head));
    };
    read_head(records_end(*file));
    auto doc = parse_psd_head(file->m_head, file->size());
    // A head that already covered the whole file would only fail the same way again, so it is not
    // read twice.
    if (!doc && file->m_head.size() < file->size()) {
        read_head(file->size());
        doc = parse_psd_head(file->m_head, file->size());
    }
    // Last, because read_head reaches the DocFile through `file`. From here the document keeps
    // m_head alive, and refilling it would break the views into it.
    if (doc) doc->file = std::move(file);
    return doc;
}

StreamedRange::StreamedRange(const PsdDoc& doc, std::uint64_t offset, std::uint64_t length, std::size_t window) {
    const std::uint64_t size = doc_size(doc);
    m_size = offset < size ? std::min(length, size - offset) : 0;
    if (m_size == 0) return;
    // Without a file doc_size is bytes.size(), so this test holds for every such range and m_file
    // below is never null. A range only partly in memory is read wholly from the file.
    if (offset + m_size <= doc.bytes.size()) {
        m_memory = doc.bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(m_size));
        return;
    }
    // Not owned: the document's DocFile must outlive this range and the parts made from it.
    m_file = doc.file.get();
    m_offset = offset;
    m_window = std::max<std::size_t>(window, 1);
}

StreamedRange StreamedRange::part(std::uint64_t at, std::uint64_t length, std::size_t window) const {
    StreamedRange out;
    out.m_size = at < m_size ? std::min(length, m_size - at) : 0;
    if (!m_file) {
        out.m_memory =
            m_memory.subspan(static_cast<std::size_t>(std::min(at, m_size)), static_cast<std::size_t>(out.m_size));
        return out;
    }
    out.m_file = m_file;
    out.m_offset = m_offset + at;
    out.m_window = std::max<std::size_t>(window, 1);
    return out;
}

Bytes StreamedRange::view(std::uint64_t at, std::uint64_t length) {
    if (at >= m_size || length == 0) return {};
    length = std::min(length, m_size - at);
    if (!m_file) return m_memory.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(length));
    // Nothing is buffered at first (m_buffer_used is 0), so the first view always loads. Stepping
    // back before the buffer loads again too.
    if (at < m_buffer_at || at + length > m_buffer_at + m_buffer_used) {
        // With a window of 1,048,576 in a range of 3,000,000 bytes, a 10-byte view at 0 reads the
        // full window, while one at 2,900,000 reads the 100,000 bytes left.
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(std::max<std::uint64_t>(length, m_window), m_size - at));
        if (m_capacity < want) {
            // Freed before the larger one is allocated, so the two never exist together.
            m_buffer.reset();  // what it held is not kept
            m_buffer = std::make_unique_for_overwrite<std::uint8_t[]>(want);
            m_capacity = want;
        }
        m_buffer_at = at;
        m_buffer_used = m_file->read_at(m_offset + at, std::span(m_buffer.get(), want));
    }
    const std::uint64_t have = std::min<std::uint64_t>(length, m_buffer_at + m_buffer_used - at);
    return Bytes(m_buffer.get() + (at - m_buffer_at), static_cast<std::size_t>(have));
}

StreamedRange whole_document(const PsdDoc& doc, std::size_t window) {
    return StreamedRange(doc, 0, doc_size(doc), window);
}

std::uint64_t doc_size(const PsdDoc& doc) { return doc.file ? doc.file->size() : doc.bytes.size(); }

}  // namespace kalemo::psd
