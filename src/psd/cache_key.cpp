/*
 * Builds a cache name from a path by joining a readable, sanitised stem, a shortened SHA-256 of
 * the path text and the file's modification time.
 */
#include "psd/cache_key.hpp"

#include <sys/stat.h>

#include <filesystem>

#include "lib/encoding.hpp"
#include "lib/unicode.hpp"

namespace kalemo::psd {

namespace {

std::uint64_t modified_ms(const std::string& path) {
    struct stat st {};
    // A time before 1970 is treated like a failed stat, since a negative value would wrap in the
    // unsigned arithmetic below. A time of 1.5 s gives 1000 + 500 = 1500.
    if (::stat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return 0;
    return std::uint64_t(st.st_mtim.tv_sec) * 1000 + std::uint64_t(st.st_mtim.tv_nsec) / 1000000;
}

bool kept_in_stem(char32_t c) { return c == '-' || is_letter(c) || is_number(c); }

}  // namespace

std::string sanitize_key_stem(std::string_view stem, std::size_t limit) {
    std::string out;
    std::size_t at = 0;
    // The limit counts characters, not bytes, so a kept two-byte letter uses one place but adds
    // two bytes.
    for (std::size_t taken = 0; at < stem.size() && taken < limit; ++taken) {
        const std::size_t start = at;
        // Bytes that are not UTF-8 count as one unsafe character.
        if (const auto c = next_utf8_char(stem, at); c && kept_in_stem(*c))
            out.append(stem.substr(start, at - start));
        else
            out.push_back('_');
    }
    return out;
}

std::string psd_cache_key(std::string_view path) {
    const std::string text(path);
    // Hashing the whole path separates files of the same name in different folders.
    const auto digest = sha256({reinterpret_cast<const unsigned char*>(text.data()), text.size()});
    const std::string stem = std::filesystem::path(text).stem().string();
    std::string key = sanitize_key_stem(stem, 40);
    key.push_back('-');
    append_hex(std::span(digest).first(8), key);
    key.push_back('-');
    key += std::to_string(modified_ms(text));
    return key;
}

}  // namespace kalemo::psd
