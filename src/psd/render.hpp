#pragma once
// Small pictures of whole documents: the merged image when it is usable,
// otherwise the visible layers composited.

#include <expected>
#include <optional>
#include <string>

#include "psd/composite.hpp"
#include "psd/layer_tree.hpp"
#include "psd/reader.hpp"

namespace kalemo::psd {

// Decodes the draw list's layers at `scale` and composites them onto `canvas`
// (of the scaled document's size) in order: the picture that decoding and
// compositing them one by one makes, with several decoded at once. The plan's
// groups are drawn on their own and blended down as one picture each. The
// number of layers drawn; fails with the first damaged layer's message in
// draw order.
[[nodiscard]] std::expected<std::size_t, std::string> draw_layers(const PsdDoc& doc, const DrawPlan& plan, double scale,
                                                                  RgbaImage& canvas);

// Never larger than the document; `side` is the longest side asked for.
// Fails only when a layer cannot be decoded.
[[nodiscard]] std::expected<RgbaImage, std::string> render_psd(const PsdDoc& doc, std::uint32_t side);

// The merged image box-averaged to `side` (from at most eight source rows per thumbnail row),
// or none when it is missing, zlib compressed or cut short. `uniform` tells whether every
// pixel is the same.
struct MergedImage {
    RgbaImage image;
    bool uniform = false;
};
std::optional<MergedImage> read_merged_image(const PsdDoc& doc, std::uint32_t side);

}  // namespace kalemo::psd
