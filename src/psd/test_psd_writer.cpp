/*
 * Turns test documents held in memory into the big-endian bytes of a PSD or PSB file, and builds
 * the layers and tagged blocks that go into them. Pixel planes are encoded first and stored inside
 * a layer; write_psd then writes a record per layer, the stored planes and the merged image.
 * Inputs are not checked and some lengths and counts can be overridden, so a test can write a
 * damaged file. The PSB flag given to the builders has to agree with the document's version,
 * because PackBits row sizes are already fixed in the encoded planes.
 */
#include "psd/test_psd_writer.hpp"

#include <zlib.h>

#include <bit>
#include <cstring>
#include <stdexcept>

namespace kalemo::psd::testing {

namespace {

// Collects bytes in big-endian order: each wider write splits into two of half the width, high
// half first, so u32(0x01020304) gives 01 02 03 04.
struct Out {
    Buffer b;
    void u8(std::uint8_t v) { b.push_back(v); }
    void u16(std::uint16_t v) { u8(v >> 8), u8(v & 0xFF); }
    void u32(std::uint32_t v) { u16(v >> 16), u16(v & 0xFFFF); }
    void u64(std::uint64_t v) { u32(std::uint32_t(v >> 32)), u32(std::uint32_t(v)); }
    void len(std::uint64_t v, bool psb) { psb ? u64(v) : u32(std::uint32_t(v)); }
    void bytes(const Buffer& v) { b.insert(b.end(), v.begin(), v.end()); }
    void text(const std::string& v) { b.insert(b.end(), v.begin(), v.end()); }
};

// Keys of the tagged blocks whose length field grows to eight bytes in a PSB; other blocks keep a
// four-byte length there too.
bool long_key(const std::string& key) {
    for (const char* k :
         {"LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn", "Alph", "FMsk", "lnk2", "FEid", "FXid", "PxSD"})
        if (key == k) return true;
    return false;
}

// Writes one layer's record without its pixels, which write_psd adds after the last record. The
// channel lengths count the two-byte compression code, since that code is part of the stored data.
Buffer layer_record(const TestLayer& layer, bool psb) {
    Out o;
    o.u32(std::uint32_t(layer.top)), o.u32(std::uint32_t(layer.left));
    o.u32(std::uint32_t(layer.bottom)), o.u32(std::uint32_t(layer.right));
    o.u16(std::uint16_t(layer.channels.size()));
    for (const TestChannel& c : layer.channels) {
        o.u16(std::uint16_t(c.id));
        o.len(c.data.size(), psb);
    }
    o.text("8BIM");
    o.text(layer.blend);
    o.u8(layer.opacity), o.u8(layer.clipping), o.u8(layer.flags), o.u8(0);

    Out extra;
    if (layer.mask) {
        const TestMask& m = *layer.mask;
        extra.u32(m.length);
        Out mask;
        mask.u32(std::uint32_t(m.top)), mask.u32(std::uint32_t(m.left));
        mask.u32(std::uint32_t(m.bottom)), mask.u32(std::uint32_t(m.right));
        mask.u8(m.default_color), mask.u8(m.flags);
        mask.b.resize(std::max<std::size_t>(m.length, mask.b.size()));
        // The fields take 18 bytes; the default length of 20 adds two zeros, while a length of 10
        // would cut the fields off after ten bytes.
        mask.b.resize(m.length);
        extra.bytes(mask.b);
    } else {
        extra.u32(0);
    }
    extra.u32(0);  // blending ranges
    extra.u8(std::uint8_t(layer.name.size()));
    extra.text(layer.name);
    // Pads the length byte and the name together to a multiple of four: a five-byte name takes 1 +
    // 5 + 2 = 8 bytes, a three-byte name needs no padding.
    for (std::size_t i = 0; i < 3 - layer.name.size() % 4; ++i) extra.u8(0);
    for (const TestBlock& block : layer.blocks) {
        extra.text(block.signature);
        extra.text(block.key);
        // A chosen length changes just the header; the data is still written whole, so the two can
        // disagree.
        const std::uint64_t length = block.length.value_or(block.data.size());
        if (psb && long_key(block.key))
            extra.u64(length);
        else
            extra.u32(std::uint32_t(length));
        extra.bytes(block.data);
    }
    o.u32(layer.extra_length.value_or(std::uint32_t(extra.b.size())));
    o.bytes(extra.b);
    return o.b;
}

}  // namespace

Buffer zlib_compress(const Buffer& data) {
    uLongf size = compressBound(data.size());
    Buffer out(size);
    if (compress2(out.data(), &size, data.data(), data.size(), 6) != Z_OK) throw std::runtime_error("compress");
    out.resize(size);
    return out;
}

// PackBits for one row: repeats of 2 to 128 bytes become a header and the byte, other stretches a
// header and the bytes themselves. The row 7 7 7 1 2 becomes FE 07 01 01 02.
Buffer packbits_row(const std::uint8_t* row, std::size_t n) {
    Buffer out;
    std::size_t i = 0;
    while (i < n) {
        std::size_t run = 1;
        while (i + run < n && run < 128 && row[i + run] == row[i]) ++run;
        if (run >= 2) {
            // A run of 2 gives header 255 and a run of 128 gives 129, so the value 128, which
            // PackBits reserves as a no-op, is not produced.
            out.push_back(std::uint8_t(257 - run));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        std::size_t lit = 1;
        while (i + lit < n && lit < 128 && !(i + lit + 1 < n && row[i + lit] == row[i + lit + 1])) ++lit;
        out.push_back(std::uint8_t(lit - 1));
        out.insert(out.end(), row + i, row + i + lit);
        i += lit;
    }
    return out;
}

Buffer encode_channel(const Buffer& plane, std::uint32_t w, std::uint32_t h, Compression compression, bool psb) {
    Out o;
    o.u16(std::uint16_t(compression));
    switch (compression) {
        case Compression::raw: o.bytes(plane); break;
        case Compression::packbits: {
            // Rows are packed before their sizes are written, because the table of row sizes comes
            // ahead of the first row's data.
            std::vector<Buffer> rows;
            for (std::uint32_t r = 0; r < h; ++r) rows.push_back(packbits_row(plane.data() + std::size_t(r) * w, w));
            for (const Buffer& row : rows) psb ? o.u32(std::uint32_t(row.size())) : o.u16(std::uint16_t(row.size()));
            for (const Buffer& row : rows) o.bytes(row);
            break;
        }
        case Compression::zlib: o.bytes(zlib_compress(plane)); break;
        case Compression::zlib_predicted: {
            Buffer delta = plane;
            // Each byte but the first of a row becomes its difference from the left neighbour,
            // modulo 256: 10 12 5 turns into 10 2 249.
            for (std::uint32_t r = 0; r < h; ++r)
                for (std::uint32_t c = w; c-- > 1;)
                    delta[std::size_t(r) * w + c] =
                        std::uint8_t(plane[std::size_t(r) * w + c] - plane[std::size_t(r) * w + c - 1]);
            o.bytes(zlib_compress(delta));
            break;
        }
    }
    return o.b;
}

Buffer write_psd(const TestDoc& doc) {
    const bool psb = doc.is_psb();
    Out o;
    o.text("8BPS");
    o.u16(doc.version);
    for (int i = 0; i < 6; ++i) o.u8(0);
    o.u16(doc.channels);
    o.u32(doc.height), o.u32(doc.width);
    o.u16(doc.depth), o.u16(doc.mode);
    o.u32(0);                                    // colour-mode data
    o.u32(std::uint32_t(doc.resources.size()));  // image resources
    o.bytes(doc.resources);
    if (!doc.layer_section) {
        o.len(0, psb);
    } else {
        Out info;
        // The layer count is signed: three layers with negative_count are written as FF FD, and a
        // reader takes the absolute value as the count.
        const auto count = std::int16_t(doc.layers.size());
        info.u16(std::uint16_t(doc.negative_count ? -count : count));
        // Records come first, then the planes in the same layer and channel order; a reader has
        // just the lengths in the records to tell the planes apart.
        for (const TestLayer& layer : doc.layers) info.bytes(layer_record(layer, psb));
        for (const TestLayer& layer : doc.layers)
            for (const TestChannel& c : layer.channels) info.bytes(c.data);
        // The padding byte goes in before the length is taken, so the written length is even and
        // includes it.
        if (info.b.size() % 2) info.u8(0);
        Out section;
        // With no layers the length is zero and even the layer count is left out, so
        // negative_count has no effect.
        section.len(doc.layers.empty() ? 0 : info.b.size(), psb);
        if (!doc.layers.empty()) section.bytes(info.b);
        section.u32(0);  // global layer mask information
        o.len(section.b.size(), psb);
        o.bytes(section.b);
    }
    if (doc.merged) o.bytes(*doc.merged);
    return o.b;
}

TestLayer image_layer(std::int32_t top, std::int32_t left, std::uint32_t w, std::uint32_t h, const Buffer& rgba,
                      Compression compression, bool psb) {
    TestLayer layer;
    layer.top = top, layer.left = left, layer.bottom = top + std::int32_t(h), layer.right = left + std::int32_t(w);
    // Channel -1 is the transparency and goes first, so its source is byte 3 of each pixel;
    // channels 0, 1 and 2 follow from bytes 0 to 2.
    const std::int16_t ids[4] = {-1, 0, 1, 2};
    const int source[4] = {3, 0, 1, 2};
    for (int k = 0; k < 4; ++k) {
        Buffer plane(std::size_t(w) * h);
        for (std::size_t i = 0; i < plane.size(); ++i) plane[i] = rgba[i * 4 + source[k]];
        layer.channels.push_back({ids[k], encode_channel(plane, w, h, compression, psb)});
    }
    return layer;
}

TestLayer solid_layer(std::int32_t top, std::int32_t left, std::int32_t bottom, std::int32_t right, Rgba colour,
                      Compression compression, bool psb, bool grey) {
    const auto w = std::uint32_t(right - left), h = std::uint32_t(bottom - top);
    if (grey) {
        TestLayer layer;
        layer.top = top, layer.left = left, layer.bottom = bottom, layer.right = right;
        layer.channels.push_back({-1, encode_channel(Buffer(std::size_t(w) * h, colour.a), w, h, compression, psb)});
        // Grey takes its one colour plane from the red value; green and blue are ignored.
        layer.channels.push_back({0, encode_channel(Buffer(std::size_t(w) * h, colour.r), w, h, compression, psb)});
        return layer;
    }
    Buffer rgba;
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i)
        rgba.insert(rgba.end(), {colour.r, colour.g, colour.b, colour.a});
    return image_layer(top, left, w, h, rgba, compression, psb);
}

TestLayer group_record(std::string name, std::uint32_t type, std::uint8_t opacity, bool hidden) {
    TestLayer layer;
    layer.name = std::move(name);
    layer.opacity = opacity;
    layer.flags = hidden ? 2 : 0;
    layer.blend = "pass";
    layer.blocks.push_back(u32_block("lsct", type));
    return layer;
}

// Marks the lower end of a group. Records are stored bottom to top, so the divider goes into the
// list before the group's members and the group_record after them.
TestLayer divider() {
    TestLayer layer;
    layer.name = "</Layer group>";
    layer.blocks.push_back(u32_block("lsct", 3));
    return layer;
}

Buffer utf16be(const std::u16string& text) {
    Buffer out;
    for (char16_t c : text) out.push_back(std::uint8_t(c >> 8)), out.push_back(std::uint8_t(c & 0xFF));
    return out;
}

TestBlock luni_block(const std::u16string& name, std::optional<std::uint32_t> count) {
    Out o;
    o.u32(count.value_or(std::uint32_t(name.size())));
    o.bytes(utf16be(name));
    return {"8BIM", "luni", o.b, std::nullopt};
}

TestBlock u32_block(std::string key, std::uint32_t value) {
    Out o;
    o.u32(value);
    return {"8BIM", std::move(key), o.b, std::nullopt};
}

TestBlock section_block(std::uint32_t type, const std::string& blend_key) {
    Out o;
    o.u32(type);
    o.text("8BIM");
    o.text(blend_key);
    return {"8BIM", "lsct", o.b, std::nullopt};
}

TestBlock byte_block(std::string key, std::uint8_t value) {
    return {"8BIM", std::move(key), Buffer{value, 0, 0, 0}, std::nullopt};
}

// A two-byte field and six doubles end at offset 50, which puts yy, the fourth double, at 2 + 3 ×
// 8 = 26, where parse_type_tool reads it. "Txt TEXT" follows at 56 and its unit count at 64.
TestBlock type_block(const std::u16string& text, const std::string& engine_data, double yy) {
    Out o;
    o.u16(1);
    for (double v : {1.0, 0.0, 0.0, yy, 10.0, 20.0}) o.u64(std::bit_cast<std::uint64_t>(v));
    o.u16(50), o.u32(16);
    o.text("Txt TEXT");
    o.u32(std::uint32_t(text.size()));
    o.bytes(utf16be(text));
    o.text("EngineData");
    o.text(engine_data);
    return {"8BIM", "TySh", o.b, std::nullopt};
}

// One compression code covers the whole image, unlike layer channels, which each carry their own.
// There can be at most 4 channels, because c is also the byte offset in an RGBA pixel.
Buffer merged_image(const Buffer& rgba, std::uint32_t w, std::uint32_t h, unsigned channels, Compression compression,
                    bool psb) {
    Out o;
    o.u16(std::uint16_t(compression));
    std::vector<Buffer> planes;
    for (unsigned c = 0; c < channels; ++c) {
        Buffer plane(std::size_t(w) * h);
        for (std::size_t i = 0; i < plane.size(); ++i) plane[i] = rgba[i * 4 + c];
        planes.push_back(std::move(plane));
    }
    if (compression == Compression::packbits) {
        std::vector<Buffer> rows;
        for (const Buffer& plane : planes)
            for (std::uint32_t r = 0; r < h; ++r) rows.push_back(packbits_row(plane.data() + std::size_t(r) * w, w));
        for (const Buffer& row : rows) psb ? o.u32(std::uint32_t(row.size())) : o.u16(std::uint16_t(row.size()));
        for (const Buffer& row : rows) o.bytes(row);
    } else if (compression == Compression::raw) {
        for (const Buffer& plane : planes) o.bytes(plane);
    } else {
        Buffer all;
        for (const Buffer& plane : planes) all.insert(all.end(), plane.begin(), plane.end());
        o.bytes(zlib_compress(all));
    }
    return o.b;
}

}  // namespace kalemo::psd::testing
