#include "import/exif_info.hpp"

#include <libexif/exif-data.h>

#include <cctype>
#include <memory>
#include <vector>

#include "import/jpeg_segments.hpp"
#include "import/photo_file.hpp"

namespace kalemo::import {

namespace {

struct ExifDataFree {
    void operator()(ExifData* d) const { exif_data_unref(d); }
};
using ExifPtr = std::unique_ptr<ExifData, ExifDataFree>;

std::string trim(std::string_view s) {
    auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!s.empty() && space(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && space(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return std::string(s);
}

std::optional<std::string> ascii_value(ExifEntry* entry) {
    if (!entry) return std::nullopt;
    if (entry->format != EXIF_FORMAT_ASCII || !entry->data) return std::string("\"\"");
    std::string_view raw(reinterpret_cast<const char*>(entry->data), entry->size);
    if (auto nul = raw.find('\0'); nul != std::string_view::npos) raw = raw.substr(0, nul);
    return capture_text(raw);
}

ExifInfo info_of(ExifData* data) {
    ExifInfo info;
    if (!data) return info;
    ExifContent* main = data->ifd[EXIF_IFD_0];
    ExifContent* sub = data->ifd[EXIF_IFD_EXIF];
    if (auto v = ascii_value(sub ? exif_content_get_entry(sub, EXIF_TAG_DATE_TIME_ORIGINAL) : nullptr))
        info.captured = v;
    else if (auto d = ascii_value(main ? exif_content_get_entry(main, EXIF_TAG_DATE_TIME) : nullptr))
        info.captured = d;

    ExifEntry* o = main ? exif_content_get_entry(main, EXIF_TAG_ORIENTATION) : nullptr;
    if (o && o->components > 0 && o->data) {
        ExifByteOrder order = exif_data_get_byte_order(data);
        switch (o->format) {
            case EXIF_FORMAT_BYTE: info.orientation = o->data[0]; break;
            case EXIF_FORMAT_SHORT: info.orientation = exif_get_short(o->data, order); break;
            case EXIF_FORMAT_LONG: info.orientation = static_cast<std::uint16_t>(exif_get_long(o->data, order)); break;
            default: break;
        }
    }
    return info;
}

ExifPtr load(std::span<const unsigned char> bytes) {
    ExifPtr data(exif_data_new());
    if (!data) return nullptr;
    // Only the tags are wanted: skip the maker notes and the fix-ups that add defaults.
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_set_option(data.get(), EXIF_DATA_OPTION_DONT_CHANGE_MAKER_NOTE);
    exif_data_load_data(data.get(), bytes.data(), static_cast<unsigned int>(bytes.size()));
    return data;
}

}  // namespace

std::string capture_text(std::string_view raw) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    bool ok = raw.size() >= 19;
    for (std::size_t i = 0; ok && i < 19; ++i) {
        if (i == 4 || i == 7 || i == 13 || i == 16)
            ok = raw[i] == ':';
        else if (i == 10)
            ok = raw[i] == ' ';
        else
            ok = digit(raw[i]);
    }
    if (ok) {
        std::string t(raw.substr(0, 19));
        t[4] = '-';
        t[7] = '-';
        return t;
    }
    // Unprintable bytes are escaped so the text stays printable.
    std::string quoted = "\"";
    for (char c : raw) {
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            quoted += std::string("\\") + c;
        else if (u < 0x20 || u == 0x7f) {
            static const char hex[] = "0123456789abcdef";
            quoted += "\\x";
            quoted += hex[u >> 4];
            quoted += hex[u & 15];
        } else
            quoted += c;
    }
    quoted += '"';
    return trim(quoted);
}

ExifInfo exif_info_from_jpeg_or_block(std::span<const unsigned char> bytes) {
    // libexif's own search of a JPEG gives up at segments it does not expect
    // (a comment, for one), so the EXIF segment is found here and handed over alone.
    if (bytes.size() >= 2 && bytes[0] == 0xff && bytes[1] == 0xd8) {
        auto segment = find_exif_segment(bytes);
        if (!segment) return {};
        bytes = *segment;
    }
    if (bytes.size() > 0xffffffffu) return {};
    return info_of(load(bytes).get());
}

ExifInfo read_exif_info(const std::string& path) {
    auto file = PhotoFile::open(path);
    if (!file) return {};
    auto start = file->read(0, 4);
    if (!start) return {};
    const std::vector<unsigned char>& s = *start;
    // A TIFF is read in behind EXIF's six-byte header rather than copied there.
    const bool tiff = s.size() == 4 && (s[0] == 'I' || s[0] == 'M') && s[1] == s[0];
    std::vector<unsigned char> bytes;
    if (tiff) bytes = {'E', 'x', 'i', 'f', 0, 0};
    if (!file->append(bytes, 0)) return {};
    return exif_info_from_jpeg_or_block(bytes);
}

}  // namespace kalemo::import
