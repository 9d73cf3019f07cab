/*
 * Decodes UTF-8 one character at a time and sorts characters into letters, digits and numbers. The
 * decoder moves the caller's index itself, so a loop over a text needs only to stop at its end,
 * also when sequences are ill-formed.
 */
#include "lib/unicode.hpp"

#include <glib.h>

namespace kalemo {

std::optional<char32_t> next_utf8_char(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at++]);
    if (lead < 0x80) return lead;
    // The second byte's range depends on the lead, so that overlong forms, surrogates
    // and values past U+10FFFF fail at the first byte that makes them so.
    std::size_t length = 0;
    char32_t c = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return std::nullopt;
    }
    // A byte is stepped over only once it fits, so one that breaks the sequence is read again as
    // the next lead. E1 BA A1 builds 0x1, 0x7A, then U+1EA1.
    for (std::size_t k = 1; k < length; ++k) {
        if (at >= text.size()) return std::nullopt;
        const auto next = static_cast<unsigned char>(text[at]);
        if (next < low || next > high) return std::nullopt;
        c = (c << 6) | (next & 0x3F);
        ++at;
        // Only the second byte has a narrowed range; later ones take any continuation byte.
        low = 0x80;
        high = 0xBF;
    }
    return c;
}

bool is_letter(char32_t c) { return g_unichar_isalpha(static_cast<gunichar>(c)); }

bool is_decimal_digit(char32_t c) { return g_unichar_isdigit(static_cast<gunichar>(c)); }

bool is_number(char32_t c) {
    switch (g_unichar_type(static_cast<gunichar>(c))) {
        case G_UNICODE_DECIMAL_NUMBER:
        case G_UNICODE_LETTER_NUMBER:
        case G_UNICODE_OTHER_NUMBER: return true;
        default: return false;
    }
}

}  // namespace kalemo
