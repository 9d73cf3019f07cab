#pragma once
// The PSD and PSB reader: header, sections and layer records. It decodes no
// pixels; channel data and the merged image are located as offsets into the
// caller's bytes, which must outlive the document.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "psd/byte_cursor.hpp"
#include "psd/doc_file.hpp"
#include "psd/text_layer.hpp"

namespace kalemo::psd {

struct PsdChannel {
    std::int16_t id = 0;       // 0..2 colour (0 grey), -1 transparency, -2 user mask
    std::uint64_t offset = 0;  // compression code first
    std::uint64_t length = 0;
};

struct LayerMask {
    std::int32_t top = 0, left = 0, bottom = 0, right = 0;
    std::uint8_t default_color = 0;
    bool disabled = false;
};

struct PsdLayer {
    std::int32_t top = 0, left = 0, bottom = 0, right = 0;
    std::vector<PsdChannel> channels;
    std::array<char, 4> blend_key{'n', 'o', 'r', 'm'};
    std::uint8_t opacity = 255;
    bool clipped = false;
    bool hidden = false;
    std::optional<LayerMask> mask;
    std::string name;  // UTF-8, without NULs and outer white space
    std::uint8_t fill_opacity = 255;
    std::uint32_t section_type = 0;  // 0 layer, 1 open group, 2 closed group, 3 divider
    // The mode the section divider block gives, when it gives one. Some writers
    // mark a pass-through group only there, with "norm" in the record itself.
    std::optional<std::array<char, 4>> section_blend_key;
    std::optional<LayerText> text;
};

struct PsdDoc {
    // The whole document, or with `file` only its header and layer records:
    // channel data and the merged image are then read from the file (StreamedRange).
    Bytes bytes;
    std::shared_ptr<const DocFile> file;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t channels = 0;
    bool is_psb = false;
    bool is_grey = false;
    bool merged_alpha = false;
    std::uint64_t merged_data_offset = 0;  // not compared with the file size
    std::vector<PsdLayer> layers;          // bottom-most first
    // The colour profile its pixels are in (image resource 1039); empty when it has none.
    std::vector<std::uint8_t> icc_profile;
};

inline constexpr std::uint32_t MAX_DOCUMENT_SIDE = 300000;

// Parses a whole document. Fails with one of the reader's messages, naming the
// section or layer that is damaged; a failure inside any layer record fails the
// whole document.
[[nodiscard]] std::expected<PsdDoc, std::string> parse_psd(Bytes bytes);
// The same over the first bytes of a document of `size` bytes, which must hold
// its layer records: channel data is only placed, not read.
[[nodiscard]] std::expected<PsdDoc, std::string> parse_psd_head(Bytes head, std::uint64_t size);

// One layer record at the cursor; leaves the cursor at the end of its extra data.
[[nodiscard]] std::expected<PsdLayer, std::string> read_layer_record(ByteCursor& cursor, bool is_psb);

}  // namespace kalemo::psd
