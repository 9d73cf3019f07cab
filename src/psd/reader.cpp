/*
 * Reads a PSD or PSB in one forward pass of a cursor: header, colour data, resources, then the
 * layer records. Channel data follows the last record, so parse_psd_head gives the channels their
 * offsets in a second loop, once every record is in. That loop measures against the document's
 * stated size, not the bytes at hand, which is why the head of a document is enough. Errors leave
 * as finished messages; the text read_layer_record returns is replaced by its caller with the
 * record's number.
 */
#include "psd/reader.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

#include <fmt/format.h>

#include "psd/messages.hpp"

namespace kalemo::psd {

namespace {

// The ICC profile among the image resources: blocks of "8BIM", an id, a Pascal name padded
// to an even length, a length and the data padded alike. Resources are not needed to draw
// the document, so blocks that do not add up end the search instead of failing the reading.
std::vector<std::uint8_t> icc_profile_of(Bytes resources) {
    constexpr std::uint16_t icc_profile_id = 1039;
    ByteCursor cursor(resources);
    // The smallest block: signature 4, id 2, an empty name with its pad 2, length 4.
    while (cursor.remaining() >= 12) {
        auto signature = cursor.take_bytes(4);
        auto id = cursor.read_u16();
        auto name_length = cursor.read_u8();
        if (!signature || std::memcmp(signature->data(), "8BIM", 4) != 0 || !id || !name_length) break;
        // The length byte and the name together are padded to an even count.
        if (!cursor.take_bytes(*name_length + (*name_length % 2 == 0 ? 1 : 0))) break;
        auto length = cursor.read_u32();
        if (!length) break;
        auto data = cursor.take_bytes(*length);
        if (!data) break;
        // Checked before the pad byte is taken, so an odd-sized profile that ends the section
        // without padding is still found.
        if (*id == icc_profile_id) return {data->begin(), data->end()};
        if (*length % 2 && !cursor.take_bytes(1)) break;
    }
    return {};
}

// The record a damaged one is named by: a group's divider (its records come bottom first, the
// divider below the members) by the group's own record, which closes it; others by themselves.
std::size_t named_record(const std::vector<PsdLayer>& layers, std::size_t index) {
    if (layers[index].section_type != 3) return index;
    // Counts nested dividers whose groups have not closed yet. For the types 3, 3, 1, 0, 2 and
    // index 0, the inner divider raises it to 1, the type 1 record lowers it to 0, and the type 2
    // record at index 4 is the answer.
    std::size_t open = 0;
    for (std::size_t j = index + 1; j < layers.size(); ++j) {
        const std::uint32_t type = layers[j].section_type;
        if (type == 3) {
            ++open;
        } else if (type == 1 || type == 2) {
            if (open == 0) return j;
            --open;
        }
    }
    return index;
}

// Expands to several statements and declares two names, so it needs a braced block where `var` is
// still unused. That is why `v` can serve twice in read_layer_record, once in each branch.
#define PSD_TRY(var, expr)                                            \
    auto var##_r = (expr);                                            \
    if (!var##_r) return std::unexpected(std::move(var##_r.error())); \
    auto var = *var##_r

// As PSD_TRY, the failure naming the damaged part instead.
#define PSD_TRY_AT(var, expr, damage)             \
    auto var##_r = (expr);                        \
    if (!var##_r) return std::unexpected(damage); \
    auto var = *var##_r

std::unexpected<std::string> corrupt_at(std::string_view place) { return std::unexpected(damaged_at(place)); }

// Keys whose length field is 8 bytes in a PSB, whatever the signature.
bool has_long_length(std::string_view key) {
    // If a key were left out, a PSB length of 5 would read as 0 and its last four bytes as the
    // next signature, ending the block list early.
    static constexpr std::string_view keys[] = {"LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn",
                                                "Alph", "FMsk", "lnk2", "FEid", "FXid", "PxSD"};
    return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes one code point of well-formed UTF-8 (our own output) at `i`.
char32_t utf8_at(const std::string& s, std::size_t i, std::size_t& len) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        len = 1;
        return c;
    }
    if (c < 0xE0) {
        len = 2;
        // The masks also strip the sign extension of a negative char: C2 A0 gives (2 << 6) | 0x20
        // = 0xA0, the no-break space.
        return ((c & 0x1F) << 6) | (s[i + 1] & 0x3F);
    }
    if (c < 0xF0) {
        len = 3;
        return ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
    }
    len = 4;
    return ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
}

// NULs go first, since one at either end would stop the trimming there. Trimming moves by whole
// code points, so a multi-byte space is never split; a name of nothing but white space comes out
// empty.
std::string clean_name(const std::string& raw) {
    std::string s;
    s.reserve(raw.size());
    for (char c : raw)
        if (c != '\0') s.push_back(c);
    std::size_t begin = 0, end = s.size();
    while (begin < end) {
        std::size_t len = 0;
        if (!is_white_space(utf8_at(s, begin, len))) break;
        begin += len;
    }
    // Walk back to the start of the last code point each time.
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        std::size_t len = 0;
        if (!is_white_space(utf8_at(s, start, len))) break;
        end = start;
    }
    return s.substr(begin, end - begin);
}

// Latin-1 values equal the first 256 code points, so no table is needed: E9 becomes C3 A9.
std::string latin1_to_utf8(Bytes bytes) {
    std::string out;
    for (std::uint8_t b : bytes) append_utf8(out, b);
    return out;
}

// Big-endian and without a length check; callers make sure of four bytes first.
std::uint32_t u32_at(Bytes b) {
    return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
}

std::optional<std::string> unicode_name(Bytes data) {
    const std::uint64_t count = u32_at(data);
    // The count is capped by the whole units present: a count of 10 over 7 bytes of text gives 3
    // units, and the odd byte is dropped.
    const std::uint64_t units = std::min<std::uint64_t>(count, (data.size() - 4) / 2);
    std::string name = decode_utf16be(data.subspan(4, static_cast<std::size_t>(units * 2)));
    while (!name.empty() && name.back() == '\0') name.pop_back();
    // A blank Unicode name counts as none, so the caller keeps the Pascal name.
    if (name.empty()) return std::nullopt;
    return name;
}

}  // namespace

// The mask block and the extra data end where their lengths say, and the cursor is put there
// however much was used. Unknown content therefore cannot shift the next record. Channels leave
// here with offset 0, to be placed by parse_psd_head.
std::expected<PsdLayer, std::string> read_layer_record(ByteCursor& cursor, bool is_psb) {
    PsdLayer layer;
    PSD_TRY(top, cursor.read_u32());
    PSD_TRY(left, cursor.read_u32());
    PSD_TRY(bottom, cursor.read_u32());
    PSD_TRY(right, cursor.read_u32());
    // Edges are signed, as a layer may start outside the canvas: FFFFFFFD is -3.
    layer.top = static_cast<std::int32_t>(top);
    layer.left = static_cast<std::int32_t>(left);
    layer.bottom = static_cast<std::int32_t>(bottom);
    layer.right = static_cast<std::int32_t>(right);

    PSD_TRY(channel_count, cursor.read_u16());
    for (unsigned i = 0; i < channel_count; ++i) {
        PSD_TRY(id, cursor.read_u16());
        PSD_TRY(length, cursor.read_len(is_psb));
        layer.channels.push_back({static_cast<std::int16_t>(id), 0, length});
    }

    PSD_TRY(signature, cursor.take_bytes(4));
    (void)signature;
    PSD_TRY(blend, cursor.take_bytes(4));
    std::memcpy(layer.blend_key.data(), blend.data(), 4);
    PSD_TRY(opacity, cursor.read_u8());
    PSD_TRY(clipping, cursor.read_u8());
    PSD_TRY(flags, cursor.read_u8());
    PSD_TRY(filler, cursor.read_u8());
    (void)filler;
    layer.opacity = opacity;
    layer.clipped = clipping == 1;
    layer.hidden = (flags & 2) != 0;

    PSD_TRY(extra_length, cursor.read_u32());
    const std::uint64_t extra_end = cursor.position() + extra_length;

    PSD_TRY(mask_length, cursor.read_u32());
    const std::uint64_t mask_start = cursor.position();
    // The fields read here take 18 bytes, four edges and two single bytes; a shorter block gives
    // no mask. Of a 36-byte block the other 18 are skipped below.
    if (mask_length > 17) {
        LayerMask mask;
        PSD_TRY(mtop, cursor.read_u32());
        PSD_TRY(mleft, cursor.read_u32());
        PSD_TRY(mbottom, cursor.read_u32());
        PSD_TRY(mright, cursor.read_u32());
        PSD_TRY(default_color, cursor.read_u8());
        PSD_TRY(mask_flags, cursor.read_u8());
        mask.top = static_cast<std::int32_t>(mtop);
        mask.left = static_cast<std::int32_t>(mleft);
        mask.bottom = static_cast<std::int32_t>(mbottom);
        mask.right = static_cast<std::int32_t>(mright);
        mask.default_color = default_color;
        mask.disabled = (mask_flags & 2) != 0;
        layer.mask = mask;
    }
    cursor.set_position(mask_start + mask_length);

    PSD_TRY(ranges_length, cursor.read_u32());
    PSD_TRY(ranges, cursor.take_bytes(ranges_length));
    (void)ranges;

    PSD_TRY(name_length, cursor.read_u8());
    PSD_TRY(name_bytes, cursor.take_bytes(name_length));
    std::string name = latin1_to_utf8(name_bytes);
    {
        // The length byte and name fill a multiple of four: 3 letters need no padding, 4 letters
        // need 3 bytes.
        std::uint64_t fill = 3 - (name_length % 4);
        const std::uint64_t pos = cursor.position();
        // Padding stops at the end of the extra data, so a record may end right after an unpadded
        // name.
        fill = pos >= extra_end ? 0 : std::min(fill, extra_end - pos);
        PSD_TRY(pad, cursor.take_bytes(fill));
        (void)pad;
    }

    // Twelve bytes hold a signature, a key and a 4-byte length. The first comparison keeps the
    // unsigned subtraction from wrapping when the cursor is already past the end.
    while (cursor.position() <= extra_end && extra_end - cursor.position() >= 12) {
        PSD_TRY(sig, cursor.take_bytes(4));
        std::string_view sig_text(reinterpret_cast<const char*>(sig.data()), 4);
        if (sig_text != "8BIM" && sig_text != "8B64") break;
        PSD_TRY(key_bytes, cursor.take_bytes(4));
        std::string_view key(reinterpret_cast<const char*>(key_bytes.data()), 4);
        std::uint64_t length = 0;
        if (is_psb && has_long_length(key)) {
            PSD_TRY(v, cursor.read_u64());
            length = v;
        } else {
            PSD_TRY(v, cursor.read_u32());
            length = v;
        }
        // With exactly 12 bytes left, an 8-byte length carries the cursor 4 past the end; the room
        // is then 0.
        const std::uint64_t room = cursor.position() <= extra_end ? extra_end - cursor.position() : 0;
        // An overlong block is cut to the extra data, not refused: an iOpa claiming 4000 bytes
        // with one left still gives its value.
        PSD_TRY(data, cursor.take_bytes(std::min(length, room)));
        if (key == "TySh") {
            layer.text = parse_type_tool(data);
        } else if (key == "iOpa" && data.size() >= 1) {
            layer.fill_opacity = data[0];
        } else if ((key == "lsct" || key == "lsdk") && data.size() >= 4) {
            // A later block overrides an earlier one, so lsct 1 followed by lsdk 3 leaves 3.
            layer.section_type = u32_at(data);
            if (data.size() >= 12 && std::memcmp(data.data() + 4, "8BIM", 4) == 0) {
                std::array<char, 4> blend;
                std::memcpy(blend.data(), data.data() + 8, 4);
                layer.section_blend_key = blend;
            }
        } else if (key == "luni" && data.size() >= 4) {
            if (auto unicode = unicode_name(data)) name = std::move(*unicode);
        }
    }
    cursor.set_position(extra_end);
    layer.name = clean_name(name);
    return layer;
}

std::expected<PsdDoc, std::string> parse_psd(Bytes bytes) { return parse_psd_head(bytes, bytes.size()); }

std::expected<PsdDoc, std::string> parse_psd_head(Bytes bytes, std::uint64_t size) {
    // The length is checked in steps so that a short file of another kind is told by its signature
    // as not a PSD, instead of as a damaged header.
    if (bytes.size() < 4) return corrupt_at(PLACE_HEADER);
    if (std::memcmp(bytes.data(), "8BPS", 4) != 0) return std::unexpected(std::string(MSG_NOT_PSD));
    if (bytes.size() < 6) return corrupt_at(PLACE_HEADER);
    const unsigned version = (unsigned(bytes[4]) << 8) | bytes[5];
    if (version != 1 && version != 2) return corrupt_at(PLACE_HEADER);
    if (bytes.size() < 14) return corrupt_at(PLACE_HEADER);

    PsdDoc doc;
    doc.bytes = bytes;
    doc.is_psb = version == 2;
    doc.channels = static_cast<std::uint16_t>((unsigned(bytes[12]) << 8) | bytes[13]);
    // Bytes 0 to 13 were indexed directly above; the cursor takes over at the height, which
    // precedes the width.
    ByteCursor cursor(bytes, 14);
    PSD_TRY_AT(height, cursor.read_u32(), damaged_at(PLACE_HEADER));
    PSD_TRY_AT(width, cursor.read_u32(), damaged_at(PLACE_HEADER));
    PSD_TRY_AT(depth, cursor.read_u16(), damaged_at(PLACE_HEADER));
    PSD_TRY_AT(mode, cursor.read_u16(), damaged_at(PLACE_HEADER));
    if (depth != 8 || (mode != 1 && mode != 3)) return std::unexpected(std::string(MSG_MODE));
    // Callers divide by the size; an empty document is damaged, not drawable.
    // Neither format allows a side above 300,000 pixels; a larger one is damage,
    // and refusing it keeps row buffers sized by the header small.
    if (width == 0 || height == 0 || width > MAX_DOCUMENT_SIDE || height > MAX_DOCUMENT_SIDE)
        return corrupt_at(PLACE_HEADER);
    doc.width = width;
    doc.height = height;
    doc.is_grey = mode == 1;

    PSD_TRY_AT(color_data_length, cursor.read_u32(), damaged_at(PLACE_COLOR_DATA));
    PSD_TRY_AT(color_data, cursor.take_bytes(color_data_length), damaged_at(PLACE_COLOR_DATA));
    (void)color_data;
    PSD_TRY_AT(resources_length, cursor.read_u32(), damaged_at(PLACE_RESOURCES));
    PSD_TRY_AT(resources, cursor.take_bytes(resources_length), damaged_at(PLACE_RESOURCES));
    doc.icc_profile = icc_profile_of(resources);

    PSD_TRY_AT(section_length, cursor.read_len(doc.is_psb), damaged_at(PLACE_LAYER_INFO));
    const std::uint64_t after = cursor.position();
    // Set before the early returns, so a document without layers has it too. A PSB length can be
    // near 2^64; the sum is held at the maximum instead of wrapping to an offset inside the
    // document.
    doc.merged_data_offset = section_length > UINT64_MAX - after ? UINT64_MAX : after + section_length;
    if (section_length == 0) return doc;

    PSD_TRY_AT(info_length, cursor.read_len(doc.is_psb), damaged_at(PLACE_LAYER_INFO));
    if (info_length == 0) return doc;

    PSD_TRY_AT(raw_count, cursor.read_u16(), damaged_at(PLACE_LAYER_INFO));
    const auto signed_count = static_cast<std::int16_t>(raw_count);
    // Negated as an int because -32768 has no positive counterpart in 16 bits.
    const unsigned count = signed_count < 0 ? unsigned(-int(signed_count)) : unsigned(signed_count);
    doc.merged_alpha = signed_count < 0;
    doc.layers.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        PSD_TRY_AT(layer, read_layer_record(cursor, doc.is_psb),
                   damaged_at(fmt::format(fmt::runtime(PLACE_RECORD), i + 1)));
        doc.layers.push_back(std::move(layer));
    }
    // Channel data lies end to end after the records, all of it inside the document.
    std::uint64_t position = cursor.position();
    for (std::size_t i = 0; i < doc.layers.size(); ++i) {
        for (PsdChannel& channel : doc.layers[i].channels) {
            channel.offset = position;
            const std::uint64_t left = position < size ? size - position : 0;
            // Compared with what is left, not by adding, since position plus a huge PSB length
            // could wrap and pass.
            if (channel.length > left) {
                // A group's own record comes after its divider, so this lookup relies on all
                // records having been read.
                const std::size_t named = named_record(doc.layers, i);
                return std::unexpected(damaged_layer(doc.layers[named].name, named));
            }
            position += channel.length;
        }
    }
    return doc;
}

}  // namespace kalemo::psd
