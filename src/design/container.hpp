#pragma once
// The saved-design container (".kqmau"): a plain thumbnail that a listing can show without
// opening the rest, then the design's JSON, compressed, enciphered with a keystream and
// sealed with an HMAC-SHA256 tag over the whole file. The tag tells damaged or edited
// files apart from the ones this program wrote; it proves nothing about the payload, which
// callers check like any other input.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kalemo::design {

using DesignKey = std::array<unsigned char, 32>;
using Nonce = std::array<unsigned char, 16>;
using Bytes = std::vector<unsigned char>;

inline constexpr std::string_view container_magic = "KQMAU";
// magic, version, kind, reserved, thumbnail length
inline constexpr std::size_t container_header_size = 12;
inline constexpr std::size_t nonce_size = 16;
inline constexpr std::size_t tag_size = 32;
// Inflating stops here (a whole number of MiB): a small file must not expand into all of memory.
inline constexpr std::size_t max_inflated_size = 256u << 20;

inline constexpr char kind_page = 'P';
inline constexpr char kind_typo = 'T';
inline constexpr char kind_album = 'A';

// The reader's texts.
inline constexpr std::string_view not_a_design_text = "File mẫu không hợp lệ";
inline constexpr std::string_view newer_version_text = "File mẫu từ phiên bản mới hơn — hãy cập nhật phần mềm";
inline constexpr std::string_view truncated_text = "File mẫu bị cắt cụt";
inline constexpr std::string_view damaged_text = "File mẫu bị hỏng hoặc đã bị sửa ngoài phần mềm";

// The container bytes of `json` with the given kind byte and thumbnail (possibly empty).
std::expected<Bytes, std::string> write_design_container(std::string_view json, char kind,
                                                         std::span<const unsigned char> thumbnail,
                                                         const DesignKey& key);

// The stored text of a container, or of plain UTF-8 data without the magic (plain JSON
// template files open through the same path). Never changes `data`. A payload that inflates
// to more than `inflate_limit` bytes is refused.
std::expected<std::string, std::string> read_design_container(std::span<const unsigned char> data, const DesignKey& key,
                                                              std::size_t inflate_limit = max_inflated_size);

// XORs `data` with the keystream of the key and nonce: block i is
// SHA-256(key ‖ nonce ‖ i as 64-bit little-endian). The same call enciphers and deciphers.
void design_keystream_xor(const DesignKey& key, const Nonce& nonce, std::span<unsigned char> data);

std::array<unsigned char, 32> hmac_sha256(const DesignKey& key, std::span<const unsigned char> data);

// "Giải nén mẫu lỗi: <cause>"
std::string design_error_message(std::string_view cause);

}  // namespace kalemo::design
