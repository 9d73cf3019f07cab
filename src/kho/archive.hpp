#pragma once
// The store archive: a gzip stream holding "KQB1" and then entries
// {u32 LE name length, UTF-8 name, u64 LE data length, data}, back to back.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kho/catalog.hpp"

#include "lib/encoding.hpp"
#include "lib/memory_budget.hpp"

namespace kalemo::kho {

using Bytes = std::vector<unsigned char>;
using SharedBytes = std::shared_ptr<const Bytes>;

struct ArchiveEntry {
    std::string name;
    SharedBytes data;
};

// Inflated bytes past this are refused, so a small hostile payload cannot exhaust memory.
inline constexpr std::uint64_t archive_inflate_limit = std::uint64_t{2} << 30;

// What all archives being unpacked at once may hold between them: items that each
// inflate near the limit are unpacked one after another, not side by side.
MemoryBudget& inflate_budget();

// The entries in stored order, or one of the reader's own messages ("Gói hỏng…").
// Only the first gzip member is read. Room in `budget` for the most the archive can
// inflate to (at most `limit`) is held while it is unpacked.
std::expected<std::vector<ArchiveEntry>, std::string> unpack_store_archive(std::span<const unsigned char> bytes,
                                                                           std::uint64_t limit = archive_inflate_limit,
                                                                           MemoryBudget& budget = inflate_budget());

// Whether a name from an archive or a catalogue may become a path: not empty, no leading
// "/" or "\", no ":", and no empty, "." or ".." component between "/" or "\".
bool is_safe_entry_name(std::string_view name);

// Nothing when the file cannot be read (missing, a folder, a read error).
std::optional<std::string> file_sha256_hex(const std::filesystem::path& path);

// One item's files by entry name; the bytes are shared, never copied again.
using DecodedItem = std::unordered_map<std::string, SharedBytes>;
using SharedDecodedItem = std::shared_ptr<const DecodedItem>;

// Unpacks a payload and checks each entry: "KHO_BAD" for a damaged archive or an unsafe
// name, "KHO_STALE" when a file the item lists has another SHA-256. Unlisted entries
// are taken unchecked; a repeated name keeps its last entry.
std::expected<SharedDecodedItem, std::string> decode_item_payload(const KItem& item,
                                                                  std::span<const unsigned char> payload,
                                                                  std::uint64_t limit = archive_inflate_limit,
                                                                  MemoryBudget& budget = inflate_budget());

}  // namespace kalemo::kho
