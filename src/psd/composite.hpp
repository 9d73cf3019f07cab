#pragma once
// Blending decoded layers onto an RGBA canvas (straight alpha).

#include <cstdint>
#include <optional>
#include <vector>

#include "lib/huge_pages.hpp"
#include "psd/pixels.hpp"

namespace kalemo::psd {

struct RgbaImage {
    std::uint64_t w = 0, h = 0;
    std::vector<std::uint8_t> rgba;  // w × h × 4, straight alpha; zeros are transparent black

    static RgbaImage transparent(std::uint64_t w, std::uint64_t h) {
        return {w, h, zeroed_bytes(static_cast<std::size_t>(w * h * 4))};
    }
};

// Source-over of straight colours, with the separable blend mode of the code
// (layer_tree.hpp) mixed in by the canvas alpha; normal and colour draw as
// normal. Pixels off the canvas are ignored.
void composite_layer(RgbaImage& canvas, const LayerPixels& layer, float opacity, std::uint8_t blend);
// The same with the layer's top left corner at (x, y) on the canvas instead of its own place.
void composite_layer_at(RgbaImage& canvas, const LayerPixels& layer, std::int64_t x, std::int64_t y, float opacity,
                        std::uint8_t blend);

// `layer` (at (x, y) on the canvas) taking the canvas's place at `opacity`: colour and alpha
// move from the canvas's towards the layer's, colours weighted by their alpha. Canvas pixels
// outside the layer are left as they are.
void mix_layer_at(RgbaImage& canvas, const LayerPixels& layer, std::int64_t x, std::int64_t y, float opacity);

// The part of `layer` holding the pixels whose alpha is above 8, or none.
std::optional<LayerPixels> crop_to_alpha(const LayerPixels& layer);

}  // namespace kalemo::psd
