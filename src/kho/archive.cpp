#include "kho/archive.hpp"

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "lib/files.hpp"
#include "lib/names.hpp"

namespace kalemo::kho {

namespace {

constexpr std::string_view truncated = "Gói hỏng (thiếu dữ liệu)";

std::expected<Bytes, std::string> inflate_gzip(std::span<const unsigned char> input, std::uint64_t limit) {
    z_stream zs{};
    // 15 window bits plus 16: a gzip wrapper only.
    if (inflateInit2(&zs, 15 + 16) != Z_OK) return std::unexpected(std::string("Gói hỏng: inflateInit2"));
    struct End {
        z_stream* zs;
        ~End() { inflateEnd(zs); }
    } end{&zs};

    Bytes out;
    unsigned char buffer[1 << 16];
    std::size_t offset = 0;
    for (;;) {
        // zlib counts input in 32-bit units; feed large inputs in slices.
        if (zs.avail_in == 0 && offset < input.size()) {
            std::size_t slice = std::min<std::size_t>(input.size() - offset, 1u << 30);
            zs.next_in = const_cast<unsigned char*>(input.data() + offset);
            zs.avail_in = static_cast<uInt>(slice);
            offset += slice;
        }
        zs.next_out = buffer;
        zs.avail_out = sizeof buffer;
        int rc = inflate(&zs, Z_NO_FLUSH);
        std::size_t produced = sizeof buffer - zs.avail_out;
        if (out.size() + produced > limit) return std::unexpected(std::string("Gói hỏng: vượt giới hạn kích thước"));
        out.insert(out.end(), buffer, buffer + produced);
        if (rc == Z_STREAM_END) return out;
        if (rc == Z_OK) continue;
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && offset >= input.size())
            return std::unexpected(std::string("Gói hỏng: unexpected end of stream"));
        if (rc == Z_BUF_ERROR) continue;
        std::string why = zs.msg ? zs.msg : (rc == Z_MEM_ERROR ? "out of memory" : "corrupt stream");
        return std::unexpected("Gói hỏng: " + why);
    }
}

std::uint64_t read_le(const unsigned char* p, int width) {
    std::uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

}  // namespace

std::expected<std::vector<ArchiveEntry>, std::string> unpack_store_archive(std::span<const unsigned char> bytes,
                                                                           std::uint64_t limit) {
    auto inflated = inflate_gzip(bytes, limit);
    if (!inflated) return std::unexpected(inflated.error());
    const Bytes& data = *inflated;
    if (data.size() < 4 || std::memcmp(data.data(), "KQB1", 4) != 0)
        return std::unexpected(std::string("Gói hỏng (sai định dạng)"));
    std::vector<ArchiveEntry> entries;
    const std::uint64_t end = data.size();
    std::uint64_t p = 4;
    while (p != end) {
        if (end - p < 4) return std::unexpected(std::string(truncated));
        std::uint64_t n = read_le(data.data() + p, 4);
        p += 4;
        if (n > end - p) return std::unexpected(std::string(truncated));
        std::string name(reinterpret_cast<const char*>(data.data() + p), n);
        p += n;
        if (!is_valid_utf8(name)) return std::unexpected(std::string("Gói hỏng (tên file)"));
        if (end - p < 8) return std::unexpected(std::string(truncated));
        std::uint64_t m = read_le(data.data() + p, 8);
        p += 8;
        if (m > std::numeric_limits<std::uint64_t>::max() - p) return std::unexpected(std::string("Gói hỏng"));
        if (p + m > end) return std::unexpected(std::string(truncated));
        auto entry = std::make_shared<Bytes>(data.begin() + static_cast<std::ptrdiff_t>(p),
                                             data.begin() + static_cast<std::ptrdiff_t>(p + m));
        entries.push_back({std::move(name), std::move(entry)});
        p += m;
    }
    return entries;
}

bool is_safe_entry_name(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
    if (name.find(':') != std::string_view::npos) return false;
    std::size_t start = 0;
    for (;;) {
        std::size_t stop = name.find_first_of("/\\", start);
        std::string_view part =
            name.substr(start, stop == std::string_view::npos ? std::string_view::npos : stop - start);
        // Each part is one safe data name: no NUL or control characters, valid UTF-8.
        if (!is_safe_component(part, NameSource::data)) return false;
        if (stop == std::string_view::npos) return true;
        start = stop + 1;
    }
}

std::optional<std::string> file_sha256_hex(const std::filesystem::path& path) {
    auto bytes = read_file_bytes(path);
    if (!bytes) return std::nullopt;
    return sha256_hex(*bytes);
}

std::expected<SharedDecodedItem, std::string> decode_item_payload(const KItem& item,
                                                                  std::span<const unsigned char> payload,
                                                                  std::uint64_t limit) {
    auto entries = unpack_store_archive(payload, limit);
    if (!entries) return std::unexpected(std::string("KHO_BAD"));
    std::unordered_map<std::string_view, const KFile*> listed;
    for (const auto& f : item.files) listed[f.path] = &f;
    auto decoded = std::make_shared<DecodedItem>();
    for (auto& entry : *entries) {
        if (!is_safe_entry_name(entry.name)) return std::unexpected(std::string("KHO_BAD"));
        if (auto it = listed.find(entry.name); it != listed.end() && sha256_hex(*entry.data) != it->second->sha256)
            return std::unexpected(std::string("KHO_STALE"));
        (*decoded)[entry.name] = std::move(entry.data);
    }
    return decoded;
}

}  // namespace kalemo::kho
