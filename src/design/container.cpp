/*
 * Packs a design's JSON into the container format and unpacks it again. Writing compresses the
 * JSON, derives a nonce from the result, enciphers it, lays out header, thumbnail, nonce and
 * payload, and appends a tag over all of that. Reading goes the other way, but checks the tag
 * before it deciphers or inflates anything. Failures travel as error texts in std::expected.
 */
#include "design/container.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>
#include <unistd.h>
#include <zlib.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>

#include "lib/file_signatures.hpp"
#include "lib/encoding.hpp"
#include "lib/names.hpp"

namespace kalemo::design {

namespace {

constexpr unsigned char container_version = 1;
constexpr int deflate_level = 6;
constexpr int raw_deflate_window = -15;  // negative: no zlib or gzip wrapper

// Appends the lowest `bytes` bytes, least significant first: 0x0102 in 4 bytes becomes 02 01 00
// 00.
void put_le(Bytes& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// Needs at least four bytes. Each is widened before its shift, as a byte of 0x80 or more shifted
// by 24 would not fit a signed int.
std::uint32_t get_le32(std::span<const unsigned char> at) {
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24;
}

// zlib leaves msg null for some errors; zError then gives the general text for the code.
std::string zlib_text(const z_stream& stream, int code) {
    if (stream.msg) return stream.msg;
    return zError(code);
}

std::expected<Bytes, std::string> deflate_raw(std::span<const unsigned char> input) {
    z_stream stream{};
    int code = deflateInit2(&stream, deflate_level, Z_DEFLATED, raw_deflate_window, 8, Z_DEFAULT_STRATEGY);
    if (code != Z_OK) return std::unexpected(zlib_text(stream, code));
    // deflateBound gives the largest size the output can take, so one call with Z_FINISH should
    // end the stream; any other result counts as an error. The buffer is cut to the real length
    // afterwards.
    Bytes out(deflateBound(&stream, static_cast<uLong>(input.size())));
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    code = deflate(&stream, Z_FINISH);
    std::string error = code == Z_STREAM_END ? "" : zlib_text(stream, code);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (!error.empty()) return std::unexpected(error);
    return out;
}

// Inflates piece by piece through a fixed 64 KiB chunk, because the final size is not known
// beforehand. Anything after the end of the compressed stream is ignored.
std::expected<std::string, std::string> inflate_raw(std::span<const unsigned char> input, std::size_t limit) {
    z_stream stream{};
    int code = inflateInit2(&stream, raw_deflate_window);
    if (code != Z_OK) return std::unexpected(zlib_text(stream, code));
    std::string out;
    unsigned char chunk[1 << 16];
    std::size_t offset = 0;
    std::string error;
    for (;;) {
        // Fed in slices so that sizes beyond uInt never reach zlib.
        if (stream.avail_in == 0 && offset < input.size()) {
            const std::size_t slice = std::min<std::size_t>(input.size() - offset, 1u << 30);
            stream.next_in = const_cast<Bytef*>(input.data() + offset);
            stream.avail_in = static_cast<uInt>(slice);
            offset += slice;
        }
        stream.next_out = chunk;
        stream.avail_out = sizeof chunk;
        code = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = sizeof chunk - stream.avail_out;
        // Checked before appending, so the text never grows past the limit; exactly `limit` bytes
        // still pass. The message rounds down to whole MiB.
        if (out.size() + produced > limit) {
            error = fmt::format("vượt giới hạn {} MiB", limit >> 20);
            break;
        }
        out.append(reinterpret_cast<const char*>(chunk), produced);
        if (code == Z_STREAM_END) break;
        // No progress with all input used up means the stream was cut short; an empty payload ends
        // here too. With input still to feed, the same code only leads to another round.
        if (code == Z_BUF_ERROR && stream.avail_in == 0 && offset == input.size()) {
            error = "unexpected end of compressed data";
            break;
        }
        if (code != Z_OK && code != Z_BUF_ERROR) {
            error = zlib_text(stream, code);
            break;
        }
    }
    inflateEnd(&stream);
    if (!error.empty()) return std::unexpected(error);
    return out;
}

// Takes the first 16 bytes of a SHA-256 over time, process id and compressed data, so that saving
// the same design again at another time gives another keystream. The 20 reserved bytes are 8 + 8 +
// 4.
Nonce make_nonce(std::span<const unsigned char> compressed) {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    Bytes seed;
    seed.reserve(20 + compressed.size());
    // A clock set before 1970 counts as 0.
    put_le(seed, nanos > 0 ? static_cast<std::uint64_t>(nanos) : 0, 8);
    put_le(seed, 0, 8);  // the upper half of the 128-bit time
    put_le(seed, static_cast<std::uint32_t>(::getpid()), 4);
    seed.insert(seed.end(), compressed.begin(), compressed.end());
    const auto digest = sha256(seed);
    Nonce nonce;
    std::memcpy(nonce.data(), digest.data(), nonce.size());
    return nonce;
}

}  // namespace

void design_keystream_xor(const DesignKey& key, const Nonce& nonce, std::span<unsigned char> data) {
    unsigned char message[32 + 16 + 8];
    std::memcpy(message, key.data(), 32);
    std::memcpy(message + 32, nonce.data(), 16);
    // Only the last 8 bytes of the message, the block number, change between rounds. For 70 bytes
    // of data, blocks 0 and 1 cover 32 bytes each and block 2 gives the last 6.
    for (std::size_t start = 0, block = 0; start < data.size(); start += 32, ++block) {
        for (int i = 0; i < 8; ++i) message[48 + i] = static_cast<unsigned char>(block >> (8 * i));
        const auto stream = sha256(std::span<const unsigned char>(message, sizeof message));
        const std::size_t n = std::min<std::size_t>(32, data.size() - start);
        for (std::size_t j = 0; j < n; ++j) data[start + j] ^= stream[j];
    }
}

std::array<unsigned char, 32> hmac_sha256(const DesignKey& key, std::span<const unsigned char> data) {
    std::array<unsigned char, 32> tag{};
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), tag.data(), &length);
    return tag;
}

std::string design_error_message(std::string_view cause) { return "Giải nén mẫu lỗi: " + std::string(cause); }

std::expected<Bytes, std::string> write_design_container(std::string_view json, char kind,
                                                         std::span<const unsigned char> thumbnail,
                                                         const DesignKey& key) {
    // The length field has 32 bits: a larger thumbnail would be cut and the file unreadable.
    if (thumbnail.size() > std::numeric_limits<std::uint32_t>::max())
        return std::unexpected("Ảnh thu nhỏ quá lớn (từ 4 GiB trở lên)");
    auto compressed = deflate_raw(std::span(reinterpret_cast<const unsigned char*>(json.data()), json.size()));
    if (!compressed) return std::unexpected(std::move(compressed.error()));
    // The nonce hashes the compressed bytes as they are before the XOR below overwrites them in
    // place.
    const Nonce nonce = make_nonce(*compressed);
    design_keystream_xor(key, nonce, *compressed);

    // One buffer of the final size, filled in place.
    const std::size_t thumb_at = container_header_size;
    // With a thumbnail of 1000 bytes the nonce starts at 1012 and the payload at 1028. The reader
    // works out the same offsets from the length field.
    const std::size_t nonce_at = thumb_at + thumbnail.size();
    const std::size_t payload_at = nonce_at + nonce_size;
    Bytes out(payload_at + compressed->size());
    std::memcpy(out.data(), container_magic.data(), container_magic.size());
    out[5] = container_version;
    out[6] = static_cast<unsigned char>(kind);
    out[7] = 0;
    for (int i = 0; i < 4; ++i) out[8 + i] = static_cast<unsigned char>(thumbnail.size() >> (8 * i));
    std::ranges::copy(thumbnail, out.begin() + static_cast<std::ptrdiff_t>(thumb_at));
    std::ranges::copy(nonce, out.begin() + static_cast<std::ptrdiff_t>(nonce_at));
    std::ranges::copy(*compressed, out.begin() + static_cast<std::ptrdiff_t>(payload_at));
    // Computed last, over header, thumbnail, nonce and enciphered payload, so a change to any of
    // them shows up on reading.
    const auto tag = hmac_sha256(key, out);
    out.insert(out.end(), tag.begin(), tag.end());
    return out;
}

std::expected<std::string, std::string> read_design_container(std::span<const unsigned char> data, const DesignKey& key,
                                                              std::size_t inflate_limit) {
    // The size test comes first, so memcmp stays within the data. Data shorter than a header is
    // taken as plain text even if it begins with the magic.
    const bool container = data.size() >= container_header_size &&
                           std::memcmp(data.data(), container_magic.data(), container_magic.size()) == 0;
    if (!container) {
        std::string text(data.begin(), data.end());
        if (!is_valid_utf8(text)) return std::unexpected(std::string(not_a_design_text));
        return text;
    }
    // Tested before the tag, so that a newer file gets the advice to update and not the message
    // for damage. Older versions go on.
    if (data[5] > container_version) return std::unexpected(std::string(newer_version_text));
    // 64-bit sums: the length field is not trusted until the tag is checked.
    const std::uint64_t thumb_length = get_le32(data.subspan(8, 4));
    // Without a thumbnail at least 12 + 16 + 32 = 60 bytes are needed. This bound keeps the nonce
    // and payload offsets below inside the data.
    if (data.size() < thumb_length + container_header_size + nonce_size + tag_size)
        return std::unexpected(std::string(truncated_text));
    const auto sealed = data.first(data.size() - tag_size);
    const auto tag = hmac_sha256(key, sealed);
    // CRYPTO_memcmp takes the same time wherever the first difference lies.
    if (CRYPTO_memcmp(tag.data(), data.data() + sealed.size(), tag_size) != 0)
        return std::unexpected(std::string(damaged_text));

    const std::size_t nonce_at = container_header_size + static_cast<std::size_t>(thumb_length);
    Nonce nonce;
    std::memcpy(nonce.data(), data.data() + nonce_at, nonce_size);
    // A copy, because the XOR works in place and the caller's data must stay as it is.
    Bytes payload(data.begin() + static_cast<std::ptrdiff_t>(nonce_at + nonce_size),
                  data.begin() + static_cast<std::ptrdiff_t>(sealed.size()));
    design_keystream_xor(key, nonce, payload);
    auto text = inflate_raw(payload, inflate_limit);
    if (!text) return std::unexpected(design_error_message(text.error()));
    if (!is_valid_utf8(*text)) return std::unexpected(design_error_message(not_utf8_text));
    return text;
}

}  // namespace kalemo::design
