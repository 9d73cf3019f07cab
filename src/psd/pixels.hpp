#pragma once
// One layer's pixels on the scaled document canvas: colour, transparency and
// user mask box-averaged down to the scale, cut to the canvas, clipped to the
// layer below when the layer is a clipping layer.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "psd/reader.hpp"

namespace kalemo::psd {

struct LayerPixels {
    std::vector<std::uint8_t> rgba;  // w × h × 4, straight alpha, row-major
    std::int32_t x = 0, y = 0;       // on the scaled canvas; never negative
    std::uint64_t w = 0, h = 0;
};

// The last unclipped layer decoded, for the clipped layers above it.
struct ClipBase {
    std::size_t layer_index = 0;
    std::optional<LayerPixels> pixels;  // kept only when the next layer is clipped
};

struct LayerDecoder {
    const PsdDoc* doc = nullptr;
    double scale = 1.0;  // 0 < scale <= 1
    std::optional<ClipBase> clip_base;
};

// Layers larger than this are shown as nothing.
inline constexpr std::int64_t MAX_LAYER_SIDE = 300000;
inline constexpr std::int64_t MAX_LAYER_PIXELS = 900000000;

// Decode the draw list bottom-up with one decoder, passing `keep_as_clip_base`
// exactly when the next layer decoded is clipped. None when the layer has
// nothing to show (a layer without colour or transparency channels shows
// nothing, however large its box); a damaged channel fails with the reader's
// message naming the layer and leaves the clip base as it was. Memory: the result plus a few source rows; no
// channel plane is ever held whole.
[[nodiscard]] std::expected<std::optional<LayerPixels>, std::string> decode_layer_pixels(LayerDecoder& decoder,
                                                                                         std::size_t layer_index,
                                                                                         bool keep_as_clip_base);

// decode_layer_pixels in two steps, so that layers can be decoded at once on
// several threads and finished in draw order. The first touches nothing
// shared; the second applies clipping and keeps the clip base. `storage`
// is a buffer to reuse for the pixels: fresh pages cost more than the
// decoding itself.
[[nodiscard]] std::expected<std::optional<LayerPixels>, std::string> decode_layer_alone(
    const PsdDoc& doc, std::size_t layer_index, double scale, std::vector<std::uint8_t> storage = {});
std::optional<LayerPixels> finish_layer_pixels(LayerDecoder& decoder, std::size_t layer_index, bool keep_as_clip_base,
                                               std::optional<LayerPixels> pixels);

// For i in [first, last): min(i × dst / src, dst − 1); `src` must not be 0.
std::vector<std::uint64_t> bin_index_map(std::uint64_t src, std::uint64_t dst, std::uint64_t first, std::uint64_t last);

// Saturating conversion used for canvas geometry; NaN gives 0.
std::int32_t saturate_i32(double value);

}  // namespace kalemo::psd
