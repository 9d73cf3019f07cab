#pragma once
// A small PSD/PSB writer for tests: documents with chosen layers, groups,
// masks, compression kinds and text blocks, and hooks to damage them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kalemo::psd::testing {

using Buffer = std::vector<std::uint8_t>;

enum class Compression : std::uint16_t { raw = 0, packbits = 1, zlib = 2, zlib_predicted = 3 };

// A channel plane encoded with its two-byte compression code first.
Buffer encode_channel(const Buffer& plane, std::uint32_t width, std::uint32_t height, Compression compression,
                      bool is_psb);
Buffer packbits_row(const std::uint8_t* row, std::size_t length);
Buffer zlib_compress(const Buffer& data);

struct TestChannel {
    std::int16_t id = 0;
    Buffer data;  // encoded, compression code first
};

struct TestMask {
    std::int32_t top = 0, left = 0, bottom = 0, right = 0;
    std::uint8_t default_color = 0;
    std::uint8_t flags = 0;     // 2 = disabled
    std::uint32_t length = 20;  // mask data length as written (18 bytes used, rest zeros)
};

struct TestBlock {
    std::string signature = "8BIM";
    std::string key;
    Buffer data;
    std::optional<std::uint64_t> length;  // as written; defaults to the data size
};

struct TestLayer {
    std::int32_t top = 0, left = 0, bottom = 0, right = 0;
    std::vector<TestChannel> channels;
    std::string blend = "norm";
    std::uint8_t opacity = 255;
    std::uint8_t clipping = 0;
    std::uint8_t flags = 0;  // 2 = hidden
    std::optional<TestMask> mask;
    std::string name;  // bytes of the Pascal name
    std::vector<TestBlock> blocks;
    std::optional<std::uint32_t> extra_length;  // overrides the computed one
};

struct TestDoc {
    std::uint16_t version = 1;
    std::uint16_t channels = 3;
    std::uint32_t width = 8, height = 8;
    std::uint16_t depth = 8, mode = 3;
    std::vector<TestLayer> layers;
    bool negative_count = false;
    bool layer_section = true;     // false: a layer and mask section of length 0
    std::optional<Buffer> merged;  // merged image data, compression code first
    Buffer resources;              // the image resources section's bytes

    bool is_psb() const { return version == 2; }
};

Buffer write_psd(const TestDoc& doc);

// Layer builders.
struct Rgba {
    std::uint8_t r, g, b, a;
};
// A layer filled with one colour; channels -1, 0, 1, 2 (or -1, 0 when grey).
TestLayer solid_layer(std::int32_t top, std::int32_t left, std::int32_t bottom, std::int32_t right, Rgba colour,
                      Compression compression = Compression::raw, bool is_psb = false, bool grey = false);
// A layer from a w × h RGBA image (row-major).
TestLayer image_layer(std::int32_t top, std::int32_t left, std::uint32_t w, std::uint32_t h, const Buffer& rgba,
                      Compression compression = Compression::raw, bool is_psb = false);
TestLayer group_record(std::string name, std::uint32_t type = 1, std::uint8_t opacity = 255, bool hidden = false);
TestLayer divider();

TestBlock luni_block(const std::u16string& name, std::optional<std::uint32_t> count = std::nullopt);
TestBlock u32_block(std::string key, std::uint32_t value);
// A section divider block ("lsct") of 12 bytes: the type, then a blend mode of its own.
TestBlock section_block(std::uint32_t type, const std::string& blend_key);
TestBlock byte_block(std::string key, std::uint8_t value);

// A "TySh" block: transform with the given yy, a "Txt TEXT" item, then the engine data text.
TestBlock type_block(const std::u16string& text, const std::string& engine_data, double yy = 1.0);

// Merged image data of a w × h RGBA image with `channels` planes (3 or 4 in RGB).
Buffer merged_image(const Buffer& rgba, std::uint32_t width, std::uint32_t height, unsigned channels,
                    Compression compression, bool is_psb = false);

Buffer utf16be(const std::u16string& text);

}  // namespace kalemo::psd::testing
