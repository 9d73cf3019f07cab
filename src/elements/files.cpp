/*
 * Decides from a file's extension whether it is an element, and from its first bytes whether it
 * holds that format and what its width over height is. The extension picks one reader, which works
 * on a small buffer read once from the start of the file; PSD and PSB are read a second time for
 * their ratio. No picture is decoded. Each reader checks the buffer's length before it takes a
 * number at an offset, since the number helpers do no check themselves.
 */
#include "elements/files.hpp"

#include <array>
#include <cstdint>
#include <fstream>
#include <span>
#include <string_view>
#include <vector>

#include "lib/file_types.hpp"

namespace kalemo::elements {

namespace fs = std::filesystem;

namespace {

// Enough for every header read here: PNG's IHDR ends at 24, WebP's VP8X at 30.
constexpr std::size_t header_bytes = 64;

// A file shorter than `count` gives only the bytes it has, and one that cannot be opened gives
// none, which then fails each signature test.
std::vector<unsigned char> read_head(const fs::path& path, std::size_t count) {
    std::vector<unsigned char> bytes(count);
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// Each byte is widened before its shift: as a plain int, a first byte of 0x80 or more would
// overflow when moved up 24 bits. The caller makes sure that at + 3 lies inside.
std::uint32_t be32(std::span<const unsigned char> b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}
std::uint32_t le16(std::span<const unsigned char> b, std::size_t at) { return b[at] | std::uint32_t(b[at + 1]) << 8; }
std::uint32_t le24(std::span<const unsigned char> b, std::size_t at) {
    return b[at] | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16;
}

// False when the buffer ends before the signature would, so callers need no length check for this.
bool starts_with(std::span<const unsigned char> b, std::string_view sig, std::size_t at = 0) {
    if (b.size() < at + sig.size()) return false;
    for (std::size_t i = 0; i < sig.size(); ++i)
        if (b[at + i] != static_cast<unsigned char>(sig[i])) return false;
    return true;
}

std::optional<double> ratio_of(std::uint64_t width, std::uint64_t height) {
    if (height == 0) return std::nullopt;
    return static_cast<double>(width) / static_cast<double>(height);
}

HeaderCheck png(std::span<const unsigned char> b) {
    if (!starts_with(b, "\x89PNG\r\n\x1a\n")) return {};
    // The height's last byte is at offset 23, hence 24 bytes. A shorter file keeps its signature
    // and loses only the ratio.
    if (b.size() < 24 || !starts_with(b, "IHDR", 12)) return {.is_image = true};
    return {.is_image = true, .ratio = ratio_of(be32(b, 16), be32(b, 20))};
}

HeaderCheck gif(std::span<const unsigned char> b) {
    if (!starts_with(b, "GIF87a") && !starts_with(b, "GIF89a")) return {};
    if (b.size() < 10) return {.is_image = true};
    return {.is_image = true, .ratio = ratio_of(le16(b, 6), le16(b, 8))};
}

HeaderCheck webp(std::span<const unsigned char> b) {
    if (!starts_with(b, "RIFF") || !starts_with(b, "WEBP", 8)) return {};
    HeaderCheck check{.is_image = true};
    // A lossy key frame has its start code at 23 to 25. Width and height are the low 14 bits of
    // their fields; the two bits above hold a scaling hint and must be masked off.
    if (starts_with(b, "VP8 ", 12) && b.size() >= 30 && b[23] == 0x9d && b[24] == 0x01 && b[25] == 0x2a)
        check.ratio = ratio_of(le16(b, 26) & 0x3fff, le16(b, 28) & 0x3fff);
    else if (starts_with(b, "VP8L", 12) && b.size() >= 25 && b[20] == 0x2f) {
        // Lossless WebP packs width minus one and height minus one into 14 bits each. For 400 ×
        // 200 the bits are 399 + (199 << 14), which gives back 400 and 200.
        const std::uint32_t bits =
            b[21] | std::uint32_t(b[22]) << 8 | std::uint32_t(b[23]) << 16 | std::uint32_t(b[24]) << 24;
        check.ratio = ratio_of((bits & 0x3fff) + 1, ((bits >> 14) & 0x3fff) + 1);
    } else if (starts_with(b, "VP8X", 12) && b.size() >= 30)
        check.ratio = ratio_of(le24(b, 24) + 1, le24(b, 27) + 1);
    return check;
}

HeaderCheck svg(std::span<const unsigned char> b) {
    // A UTF-8 byte order mark may stand before the text, so it is skipped along with the white
    // space after it.
    std::size_t at = starts_with(b, "\xef\xbb\xbf") ? 3 : 0;
    while (at < b.size() && (b[at] == ' ' || b[at] == '\t' || b[at] == '\r' || b[at] == '\n')) ++at;
    return {.is_image = at < b.size() && b[at] == '<'};
}

}  // namespace

bool is_element_file(const fs::path& path) {
    const std::string ext = lower_extension(path.string());
    for (std::string_view known : {"png", "gif", "svg", "psd", "psb", "webp"})
        if (ext == known) return true;
    return false;
}

std::optional<double> psd_header_ratio(const fs::path& path) {
    auto b = read_head(path, 26);
    if (b.size() < 26) return std::nullopt;
    return ratio_of(be32(b, 18), be32(b, 14));
}

HeaderCheck check_element_header(const fs::path& path) {
    const std::string ext = lower_extension(path.string());
    auto b = read_head(path, header_bytes);
    if (ext == "png") return png(b);
    if (ext == "gif") return gif(b);
    if (ext == "webp") return webp(b);
    if (ext == "svg") return svg(b);
    // The ratio is filled in whatever the signature says, so is_image has to be looked at first.
    if (ext == "psd" || ext == "psb") return {.is_image = starts_with(b, "8BPS"), .ratio = psd_header_ratio(path)};
    return {};
}

}  // namespace kalemo::elements
