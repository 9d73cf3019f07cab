#include "psd/cache_key.hpp"

#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <filesystem>

#include "lib/encoding.hpp"

namespace kalemo::psd {

namespace {

std::uint64_t modified_ms(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return 0;
    return std::uint64_t(st.st_mtim.tv_sec) * 1000 + std::uint64_t(st.st_mtim.tv_nsec) / 1000000;
}

bool kept_in_stem(UChar32 c) {
    if (c == '-') return true;
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    const auto category = u_charType(c);
    return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

}  // namespace

std::string sanitize_key_stem(std::string_view stem, std::size_t limit) {
    std::string out;
    std::int32_t i = 0;
    const auto length = static_cast<std::int32_t>(stem.size());
    for (std::size_t taken = 0; i < length && taken < limit; ++taken) {
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(stem.data(), i, length, c);
        if (c < 0) {
            out.push_back('_');  // not UTF-8: treated as one unsafe character
        } else if (kept_in_stem(c)) {
            out.append(stem.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        } else {
            out.push_back('_');
        }
    }
    return out;
}

std::string psd_cache_key(std::string_view path) {
    const std::string text(path);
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
