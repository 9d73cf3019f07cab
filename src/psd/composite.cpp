#include "psd/composite.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kalemo::psd {

namespace {
std::uint8_t to_byte(float v) {
    const float r = std::round(v * 255.0f);
    return static_cast<std::uint8_t>(std::min(std::max(r, 0.0f), 255.0f));
}
}  // namespace

void composite_layer(RgbaImage& canvas, const LayerPixels& layer, float opacity, std::uint8_t blend) {
    if (!(opacity > 0.0f)) return;
    const std::int64_t cw = static_cast<std::int64_t>(canvas.w), ch = static_cast<std::int64_t>(canvas.h);
    // Only the rows and columns that fall on the canvas are visited.
    const std::int64_t c0 = std::max<std::int64_t>(0, -std::int64_t(layer.x));
    const std::int64_t c1 = std::min<std::int64_t>(std::int64_t(layer.w), cw - layer.x);
    const std::int64_t r0 = std::max<std::int64_t>(0, -std::int64_t(layer.y));
    const std::int64_t r1 = std::min<std::int64_t>(std::int64_t(layer.h), ch - layer.y);
    for (std::int64_t r = r0; r < r1; ++r) {
        const std::uint8_t* src = layer.rgba.data() + (r * std::int64_t(layer.w)) * 4;
        std::uint8_t* dst = canvas.rgba.data() + ((layer.y + r) * cw) * 4;
        for (std::int64_t c = c0; c < c1; ++c) {
            const std::uint8_t* s = src + c * 4;
            if (s[3] == 0) continue;
            std::uint8_t* d = dst + (layer.x + c) * 4;
            const float sa = (s[3] / 255.0f) * opacity;
            if (sa <= 0.0f) continue;
            const float da = d[3] / 255.0f;
            const float ao = (1.0f - sa) * da + sa;
            const float m = std::max(ao, 0.000001f);
            for (int k = 0; k < 3; ++k) {
                const float sc = s[k] / 255.0f, dc = d[k] / 255.0f;
                const float b = blend == 1 ? sc * dc : blend == 2 ? sc + dc - sc * dc : sc;
                const float co = (dc * da * (1.0f - sa) + sa * (sc * (1.0f - da) + b * da)) / m;
                d[k] = to_byte(std::min(std::max(co, 0.0f), 1.0f));
            }
            d[3] = to_byte(ao);
        }
    }
}

std::optional<LayerPixels> crop_to_alpha(const LayerPixels& layer) {
    std::uint64_t min_c = layer.w, max_c = 0, min_r = layer.h, max_r = 0;
    bool any = false;
    for (std::uint64_t r = 0; r < layer.h; ++r) {
        for (std::uint64_t c = 0; c < layer.w; ++c) {
            if (layer.rgba[(r * layer.w + c) * 4 + 3] > 8) {
                any = true;
                min_c = std::min(min_c, c);
                max_c = std::max(max_c, c);
                min_r = std::min(min_r, r);
                max_r = std::max(max_r, r);
            }
        }
    }
    if (!any) return std::nullopt;
    LayerPixels out;
    out.w = max_c - min_c + 1;
    out.h = max_r - min_r + 1;
    out.x = layer.x + static_cast<std::int32_t>(min_c);
    out.y = layer.y + static_cast<std::int32_t>(min_r);
    out.rgba.resize(static_cast<std::size_t>(out.w * out.h * 4));
    for (std::uint64_t r = 0; r < out.h; ++r)
        std::memcpy(out.rgba.data() + r * out.w * 4, layer.rgba.data() + ((min_r + r) * layer.w + min_c) * 4,
                    static_cast<std::size_t>(out.w * 4));
    return out;
}

}  // namespace kalemo::psd
