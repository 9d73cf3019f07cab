/*
 * Draws RGBA layers onto a canvas whose colours are not multiplied by alpha. composite_layer_at
 * clips the layer to the canvas, builds the lookup tables for its opacity and picks a row function
 * compiled for one blend mode, then runs it over the rows, in parallel when there are enough of
 * them. mix_layer_at instead fades the canvas towards a layer, and crop_to_alpha trims a layer to
 * its visible pixels while keeping its place.
 */
#include "psd/composite.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "psd/layer_tree.hpp"

namespace kalemo::psd {

namespace {

// round(v × 255) clamped to a byte, rounding halves away from zero as
// std::round does, without a library call per channel.
inline std::uint8_t to_byte(float v) {
    const float x = v * 255.0f;
    // Written as a negated test so that NaN also gives 0 and never reaches the integer conversion.
    if (!(x > 0.0f)) return 0;
    if (x >= 255.0f) return 255;
    const int t = static_cast<int>(x);
    // The fraction is tested on its own because adding 0.5 first can round up in float: a value
    // just below 0.5 would become 1. An exact 127.5 gives 128.
    return static_cast<std::uint8_t>(t + (x - static_cast<float>(t) >= 0.5f ? 1 : 0));
}

// Per-layer lookups of the values the blend needs, computed with the same
// float expressions as the blend itself so that results do not change.
struct BlendTables {
    float unit[256];      // v / 255
    float source_a[256];  // (v / 255) × opacity
    BlendTables(float opacity) {
        for (int v = 0; v < 256; ++v) {
            unit[v] = v / 255.0f;
            source_a[v] = (v / 255.0f) * opacity;
        }
    }
};

// The separable blend modes of the W3C Compositing and Blending standard, as
// the page's canvas draws them: B(backdrop, source) per colour channel.
template <int Blend>
inline float blend_channel(float cb, float cs) {
    auto multiply = [](float b, float s) { return s * b; };
    auto screen = [](float b, float s) { return s + b - s * b; };
    // The source chooses the half: up to 0.5 it multiplies by the doubled source, above that it
    // screens with the doubled source less one.
    auto hard_light = [&](float b, float s) { return s <= 0.5f ? multiply(b, 2.0f * s) : screen(b, 2.0f * s - 1.0f); };
    switch (Blend) {
        case BLEND_MULTIPLY: return multiply(cb, cs);
        case BLEND_SCREEN: return screen(cb, cs);
        // Overlay is hard light with the arguments swapped, so the backdrop chooses the half.
        // Backdrop 0.25 under source 0.5 gives 0.5 * 0.5 = 0.25.
        case BLEND_OVERLAY: return hard_light(cs, cb);
        case BLEND_DARKEN: return std::min(cb, cs);
        case BLEND_LIGHTEN: return std::max(cb, cs);
        // The order of the tests matters: a black backdrop stays black even under a white source,
        // and a white source is caught before it would divide by zero. Burn below mirrors this
        // with white and black exchanged.
        case BLEND_COLOR_DODGE: return cb == 0.0f ? 0.0f : cs >= 1.0f ? 1.0f : std::min(1.0f, cb / (1.0f - cs));
        case BLEND_COLOR_BURN: return cb >= 1.0f ? 1.0f : cs == 0.0f ? 0.0f : 1.0f - std::min(1.0f, (1.0f - cb) / cs);
        case BLEND_HARD_LIGHT: return hard_light(cb, cs);
        case BLEND_SOFT_LIGHT: {
            if (cs <= 0.5f) return cb - (1.0f - 2.0f * cs) * cb * (1.0f - cb);
            // The two curves meet at 0.25, where both give 0.5, so there is no visible step.
            const float d = cb <= 0.25f ? ((16.0f * cb - 12.0f) * cb + 4.0f) * cb : std::sqrt(cb);
            return cb + (2.0f * cs - 1.0f) * (d - cb);
        }
        case BLEND_DIFFERENCE: return std::abs(cb - cs);
        case BLEND_EXCLUSION: return cb + cs - 2.0f * cb * cs;
        default: return cs;  // normal, and colour drawn as normal
    }
}

// Normal, multiply and screen blend the three colours of a pixel at once, lane by
// lane: the same float operations in the same order, so the same bytes.
using Lanes = float __attribute__((vector_size(16)));
using IntLanes = std::int32_t __attribute__((vector_size(16)));

// A mode listed here must also be handled by blend_lanes, whose fallback is the plain source
// colour; otherwise it would be drawn as normal.
template <int Blend>
constexpr bool BLENDS_IN_LANES =
    Blend == BLEND_NORMAL || Blend == BLEND_COLOR || Blend == BLEND_MULTIPLY || Blend == BLEND_SCREEN;

template <int Blend>
inline Lanes blend_lanes(Lanes cb, Lanes cs) {
    if constexpr (Blend == BLEND_MULTIPLY) return cs * cb;
    if constexpr (Blend == BLEND_SCREEN) return cs + cb - cs * cb;
    return cs;
}

// to_byte of each lane of a value within [0, 1].
inline IntLanes lanes_to_bytes(Lanes v) {
    // Conversion to integer truncates, so the fraction decides the rounding as in to_byte. There
    // is no clamp here, which is why the caller limits the lanes first.
    const Lanes x = v * 255.0f;
    const IntLanes t = __builtin_convertvector(x, IntLanes);
    const Lanes fraction = x - __builtin_convertvector(t, Lanes);
    return t - (fraction >= 0.5f);  // a true comparison is -1
}

// Blends n pixels of one row in place. Source alpha already includes the opacity, and the result
// alpha is ao = sa + da * (1 - sa). White at alpha 255 and opacity 0.5 over opaque black, in
// normal mode, gives ao = 1 and colour 0.5, stored as 128.
template <int Blend>
void composite_row(const BlendTables& t, const std::uint8_t* src, std::uint8_t* dst, std::int64_t n) {
    for (std::int64_t c = 0; c < n; ++c, src += 4, dst += 4) {
        const std::uint8_t* s = src;
        if (s[3] == 0) continue;
        std::uint8_t* d = dst;
        const float sa = t.source_a[s[3]];
        if (sa <= 0.0f) continue;
        const float da = t.unit[d[3]];
        const float ao = (1.0f - sa) * da + sa;
        // The colour sum is divided by the result alpha, and this floor keeps a tiny alpha from
        // blowing up the division.
        const float m = std::max(ao, 0.000001f);
        // An opaque normal source, or any source on a transparent pixel, leaves
        // its own colour: the blend's result is within float error of it.
        if ((Blend == BLEND_NORMAL && sa == 1.0f) || (d[3] == 0 && m == sa)) {
            d[0] = s[0], d[1] = s[1], d[2] = s[2];
            d[3] = to_byte(ao);
            continue;
        }
        if constexpr (BLENDS_IN_LANES<Blend>) {
            // The fourth lane is only padding; alpha is worked out separately and written last.
            const Lanes sc = {t.unit[s[0]], t.unit[s[1]], t.unit[s[2]], 0.0f};
            const Lanes dc = {t.unit[d[0]], t.unit[d[1]], t.unit[d[2]], 0.0f};
            const Lanes b = blend_lanes<Blend>(dc, sc);
            // Three parts add up: the backdrop where the source does not cover it, the source
            // where there is no backdrop, and the blended colour where both overlap. Dividing by m
            // takes the alpha back out of the colour.
            Lanes co = (dc * da * (1.0f - sa) + sa * (sc * (1.0f - da) + b * da)) / m;
            const Lanes zero = {}, one = zero + 1.0f;
            co = co < zero ? zero : co;  // std::max(co, 0), then std::min(co, 1)
            co = one < co ? one : co;
            const IntLanes bytes = lanes_to_bytes(co);
            d[0] = std::uint8_t(bytes[0]), d[1] = std::uint8_t(bytes[1]), d[2] = std::uint8_t(bytes[2]);
        } else {
            // The remaining modes branch on single channel values, so they apply the same formula
            // one colour at a time.
            for (int k = 0; k < 3; ++k) {
                const float sc = t.unit[s[k]], dc = t.unit[d[k]];
                const float b = blend_channel<Blend>(dc, sc);
                const float co = (dc * da * (1.0f - sa) + sa * (sc * (1.0f - da) + b * da)) / m;
                d[k] = to_byte(std::min(std::max(co, 0.0f), 1.0f));
            }
        }
        d[3] = to_byte(ao);
    }
}

using RowFunction = void (*)(const BlendTables&, const std::uint8_t*, std::uint8_t*, std::int64_t);

// Entry i is composite_row compiled for blend code i, so the mode is chosen once per layer instead
// of once per pixel.
template <std::size_t... Codes>
constexpr std::array<RowFunction, sizeof...(Codes)> row_functions(std::index_sequence<Codes...>) {
    return {composite_row<int(Codes)>...};
}

RowFunction row_function(std::uint8_t blend) {
    // The table ends at BLEND_EXCLUSION. A mode with a higher code would fall back to normal
    // unless this bound is raised with it.
    static constexpr auto table = row_functions(std::make_index_sequence<BLEND_EXCLUSION + 1>());
    return blend < table.size() ? table[blend] : table[BLEND_NORMAL];
}

}  // namespace

void composite_layer(RgbaImage& canvas, const LayerPixels& layer, float opacity, std::uint8_t blend) {
    composite_layer_at(canvas, layer, layer.x, layer.y, opacity, blend);
}

void composite_layer_at(RgbaImage& canvas, const LayerPixels& layer, std::int64_t x, std::int64_t y, float opacity,
                        std::uint8_t blend) {
    // The negated test also turns away a NaN opacity.
    if (!(opacity > 0.0f)) return;
    const std::int64_t cw = static_cast<std::int64_t>(canvas.w), ch = static_cast<std::int64_t>(canvas.h);
    // Only the rows and columns that fall on the canvas are visited.
    const std::int64_t c0 = std::max<std::int64_t>(0, -x);
    const std::int64_t c1 = std::min<std::int64_t>(std::int64_t(layer.w), cw - x);
    const std::int64_t r0 = std::max<std::int64_t>(0, -y);
    const std::int64_t r1 = std::min<std::int64_t>(std::int64_t(layer.h), ch - y);
    if (c1 <= c0 || r1 <= r0) return;
    const BlendTables tables(opacity);
    const RowFunction row_fn = row_function(blend);
    // Each pixel depends only on itself, so rows are blended in parallel.
    auto rows = [&](std::int64_t first, std::int64_t last) {
        for (std::int64_t r = first; r < last; ++r) {
            const std::uint8_t* src = layer.rgba.data() + (r * std::int64_t(layer.w) + c0) * 4;
            std::uint8_t* dst = canvas.rgba.data() + ((y + r) * cw + x + c0) * 4;
            row_fn(tables, src, dst, c1 - c0);
        }
    };
    constexpr std::int64_t PIXELS_PER_TASK = 1 << 16;
    // A task covers about 65536 pixels: for 1000 visible columns that is 65 rows, and a layer of
    // no more rows than that is drawn on the calling thread. The minimum of 1 covers rows wider
    // than a whole task.
    const std::int64_t grain = std::max<std::int64_t>(1, PIXELS_PER_TASK / (c1 - c0));
    if ((r1 - r0) <= grain) {
        rows(r0, r1);
        return;
    }
    tbb::parallel_for(tbb::blocked_range<std::int64_t>(r0, r1, grain),
                      [&](const tbb::blocked_range<std::int64_t>& range) { rows(range.begin(), range.end()); });
}

// Moves each overlapped pixel from the canvas towards the layer by t, rather than laying one over
// the other. At t = 1 the layer replaces the canvas there, transparent pixels included; canvas
// outside the overlap is untouched.
void mix_layer_at(RgbaImage& canvas, const LayerPixels& layer, std::int64_t x, std::int64_t y, float opacity) {
    const float t = std::clamp(opacity, 0.0f, 1.0f);
    const std::int64_t cw = static_cast<std::int64_t>(canvas.w), ch = static_cast<std::int64_t>(canvas.h);
    const std::int64_t c0 = std::max<std::int64_t>(0, -x), c1 = std::min<std::int64_t>(std::int64_t(layer.w), cw - x);
    const std::int64_t r0 = std::max<std::int64_t>(0, -y), r1 = std::min<std::int64_t>(std::int64_t(layer.h), ch - y);
    for (std::int64_t r = r0; r < r1; ++r) {
        const std::uint8_t* s = layer.rgba.data() + (r * std::int64_t(layer.w) + c0) * 4;
        std::uint8_t* d = canvas.rgba.data() + ((y + r) * cw + x + c0) * 4;
        for (std::int64_t c = c0; c < c1; ++c, s += 4, d += 4) {
            const float da = d[3] / 255.0f, sa = s[3] / 255.0f;
            const float a = da + (sa - da) * t;
            // With no alpha left there is no colour to recover, and the division below would be by
            // zero.
            if (!(a > 0.0f)) {
                d[0] = d[1] = d[2] = d[3] = 0;
                continue;
            }
            // Colours are weighted by their alpha, so a transparent side adds no tint. An opaque
            // canvas pixel mixed with a transparent one at t = 0.25 keeps its colour and gets
            // alpha 0.75, stored as 191.
            for (int k = 0; k < 3; ++k)
                d[k] = to_byte(std::min((d[k] / 255.0f * da * (1.0f - t) + s[k] / 255.0f * sa * t) / a, 1.0f));
            d[3] = to_byte(a);
        }
    }
}

// Finds the smallest box around the pixels with alpha above 8. Fainter pixels do not widen the
// box, but those inside it are copied unchanged. A layer with no pixel above the threshold gives
// nullopt.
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
    // Both bounds are inclusive, hence the + 1: columns 3 to 7 make a width of 5.
    out.w = max_c - min_c + 1;
    out.h = max_r - min_r + 1;
    // The origin moves by the trimmed margin, so the cropped layer still lands on the same canvas
    // pixels.
    out.x = layer.x + static_cast<std::int32_t>(min_c);
    out.y = layer.y + static_cast<std::int32_t>(min_r);
    out.rgba.resize(static_cast<std::size_t>(out.w * out.h * 4));
    for (std::uint64_t r = 0; r < out.h; ++r)
        std::memcpy(out.rgba.data() + r * out.w * 4, layer.rgba.data() + ((min_r + r) * layer.w + min_c) * 4,
                    static_cast<std::size_t>(out.w * 4));
    return out;
}

}  // namespace kalemo::psd
