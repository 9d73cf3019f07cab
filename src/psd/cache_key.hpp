#pragma once
// Cache names of a document: file stem, a hash of the path text and the
// modification time, so a saved-again document gets a new entry.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kalemo::psd {

// "<stem>-<16 hex digits>-<mtime ms>". The path text is hashed exactly as
// given (not made absolute or normalised). Never fails: an unreadable file
// has the time 0.
std::string psd_cache_key(std::string_view path);

// The first `limit` characters of `stem`; letters, numbers and "-" kept,
// everything else "_".
std::string sanitize_key_stem(std::string_view stem, std::size_t limit);

}  // namespace kalemo::psd
