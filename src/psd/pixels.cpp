#include "psd/pixels.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "lib/colour_profile.hpp"
#include "lib/huge_pages.hpp"
#include "psd/channel.hpp"
#include "psd/messages.hpp"
#include "lib/try.hpp"

namespace kalemo::psd {

std::int32_t saturate_i32(double value) {
    if (std::isnan(value)) return 0;
    if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

std::vector<std::uint64_t> bin_index_map(std::uint64_t src, std::uint64_t dst, std::uint64_t first,
                                         std::uint64_t last) {
    std::vector<std::uint64_t> map;
    if (src == 0 || dst == 0 || last <= first) return map;
    map.reserve(static_cast<std::size_t>(last - first));
    for (std::uint64_t i = first; i < last; ++i) {
        const auto q = static_cast<std::uint64_t>((static_cast<unsigned __int128>(i) * dst) / src);
        map.push_back(std::min(q, dst - 1));
    }
    return map;
}

namespace {

using Result = std::expected<std::optional<LayerPixels>, std::string>;

const PsdChannel* find_channel(const PsdLayer& layer, std::int16_t id) {
    for (const PsdChannel& c : layer.channels)
        if (c.id == id) return &c;
    return nullptr;
}

// Colour or transparency listed: a layer with neither (no channels, or only a
// user mask) holds no picture, however large its box.
bool has_pixel_data(const PsdLayer& layer) {
    for (const PsdChannel& c : layer.channels)
        if (c.id >= -1) return true;
    return false;
}

// A lone colour channel 0 is grey, in an RGB document too: ImageMagick writes a
// grey layer so, its merged image being RGB.
bool reads_as_grey(const PsdDoc& doc, const PsdLayer& layer) {
    return doc.is_grey || (find_channel(layer, 0) && !find_channel(layer, 1) && !find_channel(layer, 2));
}

bool within_limits(std::int64_t w, std::int64_t h) {
    return w > 0 && h > 0 && w <= MAX_LAYER_SIDE && h <= MAX_LAYER_SIDE && w * h <= MAX_LAYER_PIXELS;
}

// Source index → destination index: trunc(i × S + offset), capped; negatives give 0.
std::uint64_t bin(std::int64_t i, double scale, double offset, std::int64_t last) {
    const double v = static_cast<double>(i) * scale + offset;
    const std::int64_t t = v <= 0 || std::isnan(v) ? 0 : v >= 9.2e18 ? last : static_cast<std::int64_t>(v);
    return static_cast<std::uint64_t>(std::min(t, last));
}

// The first unclipped ordinary layer below `index`; a group boundary ends the search.
std::optional<std::size_t> clip_base_of(const PsdDoc& doc, std::size_t index) {
    for (std::size_t i = index; i-- > 0;) {
        const PsdLayer& l = doc.layers[i];
        if (l.section_type != 0) return std::nullopt;
        if (!l.clipped) return i;
    }
    return std::nullopt;
}

// One channel being read row by row; `scratch` takes rows that are not used.
struct Stream {
    ChannelRows rows;
    std::uint64_t height;
    std::vector<std::uint8_t> scratch;
    std::uint64_t read = 0;  // rows consumed

    std::expected<void, std::string> advance(std::span<std::uint8_t> row, bool wanted) {
        ++read;
        return wanted ? rows.next_row(row) : rows.skip_row(scratch);
    }
    std::expected<void, std::string> drain() {
        while (read < height)
            if (auto ok = advance({}, false); !ok) return ok;
        return {};
    }
};

// Decodes the visible part of the layer; the channels are read to their end
// even where nothing is visible, so a damaged channel fails whatever the layout.
Result decode_visible(const PsdDoc& doc, const PsdLayer& layer, double scale, std::vector<std::uint8_t> storage) {
    const std::int64_t w = std::int64_t(layer.right) - layer.left;
    const std::int64_t h = std::int64_t(layer.bottom) - layer.top;
    const bool is_psb = doc.is_psb;

    auto open = [&](const PsdChannel* c, std::uint64_t cw, std::uint64_t ch) -> std::expected<Stream, std::string> {
        // Each channel is read forward as its rows are decoded, through a window of its own.
        const StreamedRange data = c ? StreamedRange(doc, c->offset, c->length) : StreamedRange(Bytes{});
        // A channel that is present must be able to fill what its layer claims. (A missing
        // one reads as zeros, as the format says; its rows cost nothing to make.)
        if (c && !channel_can_fill(data, cw, ch, is_psb)) return std::unexpected(std::string(MSG_CORRUPT));
        KALEMO_TRY(rows, ChannelRows::create(data, cw, ch, is_psb));
        return Stream{std::move(rows), ch, std::vector<std::uint8_t>(static_cast<std::size_t>(cw))};
    };

    // Transparency.
    const PsdChannel* alpha_channel = find_channel(layer, -1);
    std::optional<Stream> alpha;
    if (alpha_channel) {
        KALEMO_TRY(s, open(alpha_channel, w, h));
        alpha = std::move(s);
    }

    // User mask, when it is usable and no larger than a layer may be.
    std::optional<Stream> mask;
    std::int64_t mask_w = 0, mask_h = 0;
    const LayerMask* m = layer.mask ? &*layer.mask : nullptr;
    if (const PsdChannel* mc = find_channel(layer, -2); m && !m->disabled && mc) {
        mask_w = std::int64_t(m->right) - m->left;
        mask_h = std::int64_t(m->bottom) - m->top;
        if (within_limits(mask_w, mask_h)) {
            KALEMO_TRY(s, open(mc, mask_w, mask_h));
            mask = std::move(s);
        }
    }
    std::vector<std::uint8_t> mask_row(mask ? static_cast<std::size_t>(mask_w) : 0);
    std::int64_t mask_row_index = -1;  // which mask row `mask_row` holds

    // Colour: each distinct id once.
    const bool grey = reads_as_grey(doc, layer);
    const std::int16_t ids[3] = {0, std::int16_t(grey ? 0 : 1), std::int16_t(grey ? 0 : 2)};
    const int planes = grey ? 1 : 3;
    std::vector<Stream> colour;
    for (int p = 0; p < planes; ++p) {
        KALEMO_TRY(s, open(find_channel(layer, ids[p]), w, h));
        colour.push_back(std::move(s));
    }
    const int plane_of[3] = {0, planes == 1 ? 0 : 1, planes == 1 ? 0 : 2};

    // Geometry on the scaled canvas.
    const std::int32_t x0 = saturate_i32(std::floor(layer.left * scale));
    const std::int32_t y0 = saturate_i32(std::floor(layer.top * scale));
    const std::int32_t x1 = saturate_i32(std::ceil(layer.right * scale));
    const std::int32_t y1 = saturate_i32(std::ceil(layer.bottom * scale));
    const std::int64_t dw = std::max<std::int64_t>(std::int64_t(x1) - x0, 1);
    const std::int64_t dh = std::max<std::int64_t>(std::int64_t(y1) - y0, 1);
    const double x_offset = layer.left * scale - x0;
    const double y_offset = layer.top * scale - y0;
    const std::int64_t cw = saturate_i32(std::ceil(doc.width * scale));
    const std::int64_t ch = saturate_i32(std::ceil(doc.height * scale));
    const std::int64_t vx0 = std::max<std::int64_t>(x0, 0), vx1 = std::min<std::int64_t>(cw, x0 + dw);
    const std::int64_t vy0 = std::max<std::int64_t>(y0, 0), vy1 = std::min<std::int64_t>(ch, y0 + dh);
    const bool visible = vx1 > vx0 && vy1 > vy0;
    const std::int64_t vw = visible ? vx1 - vx0 : 0, vh = visible ? vy1 - vy0 : 0;

    // Source columns that land on visible destination columns form one run.
    std::vector<std::uint32_t> column_target;
    std::int64_t c_first = 0, c_last = 0;
    if (visible) {
        column_target.resize(static_cast<std::size_t>(w));
        c_first = w;
        for (std::int64_t c = 0; c < w; ++c) {
            const std::int64_t X = x0 + std::int64_t(bin(c, scale, x_offset, dw - 1));
            if (X >= vx0 && X < vx1) {
                column_target[c] = static_cast<std::uint32_t>(X - vx0);
                c_first = std::min(c_first, c);
                c_last = c + 1;
            }
        }
    }

    LayerPixels out;
    out.x = static_cast<std::int32_t>(vx0);
    out.y = static_cast<std::int32_t>(vy0);
    out.w = static_cast<std::uint64_t>(vw);
    out.h = static_cast<std::uint64_t>(vh);
    // At scale 1 each source pixel is the only one in its destination pixel:
    // the average is the pixel itself, colour kept where alpha is not zero.
    // Every pixel is then written, so reused storage needs no clearing.
    const bool copy_through = scale == 1.0;
    out.rgba = std::move(storage);
    // Its old pixels are not kept: growing it copies nothing.
    if (out.rgba.capacity() < static_cast<std::size_t>(vw * vh * 4)) out.rgba.clear();
    reserve_bytes(out.rgba, static_cast<std::size_t>(vw * vh * 4));
    if (copy_through)
        out.rgba.resize(static_cast<std::size_t>(vw * vh * 4));
    else
        out.rgba.assign(static_cast<std::size_t>(vw * vh * 4), 0);

    std::vector<std::uint64_t> alpha_sum(static_cast<std::size_t>(vw)), count(static_cast<std::size_t>(vw));
    std::vector<std::uint64_t> colour_sum(static_cast<std::size_t>(vw * 3));
    std::int64_t pending_row = -1;  // canvas row whose sums are being gathered
    auto flush = [&] {
        if (pending_row < 0) return;
        std::uint8_t* dst = out.rgba.data() + (pending_row - vy0) * vw * 4;
        for (std::int64_t k = 0; k < vw; ++k) {
            const std::uint64_t a = alpha_sum[k];
            for (int p = 0; p < 3; ++p) dst[k * 4 + p] = a ? std::uint8_t(colour_sum[k * 3 + p] / a) : 0;
            dst[k * 4 + 3] = count[k] ? std::uint8_t(a / count[k]) : 0;
        }
        std::fill(alpha_sum.begin(), alpha_sum.end(), 0);
        std::fill(count.begin(), count.end(), 0);
        std::fill(colour_sum.begin(), colour_sum.end(), 0);
        pending_row = -1;
    };

    std::vector<std::uint8_t> alpha_row(static_cast<std::size_t>(w), 255);
    std::vector<std::vector<std::uint8_t>> colour_rows(planes, std::vector<std::uint8_t>(static_cast<std::size_t>(w)));

    for (std::int64_t r = 0; r < h; ++r) {
        const std::int64_t Y = y0 + std::int64_t(bin(r, scale, y_offset, dh - 1));
        const bool row_visible = visible && Y >= vy0 && Y < vy1;
        if (alpha) KALEMO_TRY_VOID(alpha->advance(alpha_row, row_visible));
        for (int p = 0; p < planes; ++p) KALEMO_TRY_VOID(colour[p].advance(colour_rows[p], row_visible));
        // The mask row under this layer row; mask rows are met in order.
        const std::int64_t mr = mask ? std::int64_t(layer.top) + r - m->top : -1;
        if (mask && mr >= 0 && mr < mask_h) {
            while (mask_row_index < mr) {
                ++mask_row_index;
                const bool wanted = row_visible && mask_row_index == mr;
                KALEMO_TRY_VOID(mask->advance(mask_row, wanted));
            }
        }
        if (!row_visible) continue;

        const bool mask_row_valid = mask && mr >= 0 && mr < mask_h;
        // The layer's alpha at column c, through its user mask when it has one.
        auto masked_alpha = [&](std::int64_t c) -> std::uint32_t {
            const std::uint32_t a = alpha_row[c];
            if (!mask) return a;
            const std::int64_t mc = std::int64_t(layer.left) + c - m->left;
            const std::uint32_t sample = mask_row_valid && mc >= 0 && mc < mask_w ? mask_row[mc] : m->default_color;
            return (a * sample + 127) / 255;
        };
        if (copy_through) {
            std::uint8_t* dst = out.rgba.data() + (Y - vy0) * vw * 4;
            const std::uint8_t* c0 = colour_rows[plane_of[0]].data();
            const std::uint8_t* c1 = colour_rows[plane_of[1]].data();
            const std::uint8_t* c2 = colour_rows[plane_of[2]].data();
            for (std::int64_t c = c_first; c < c_last; ++c, dst += 4) {
                const std::uint32_t a = masked_alpha(c);
                if (a)
                    dst[0] = c0[c], dst[1] = c1[c], dst[2] = c2[c], dst[3] = std::uint8_t(a);
                else
                    dst[0] = dst[1] = dst[2] = dst[3] = 0;
            }
            continue;
        }

        if (Y != pending_row) {
            flush();
            pending_row = Y;
        }
        for (std::int64_t c = c_first; c < c_last; ++c) {
            const std::uint32_t a = masked_alpha(c);
            const std::uint32_t k = column_target[c];
            alpha_sum[k] += a;
            count[k] += 1;
            for (int p = 0; p < 3; ++p) colour_sum[k * 3 + p] += std::uint64_t(colour_rows[plane_of[p]][c]) * a;
        }
    }
    flush();

    // Colour and transparency were read row by row to their end; the mask may
    // reach below the layer, and damage there still fails the layer.
    if (mask) KALEMO_TRY_VOID(mask->drain());

    if (!visible) return std::optional<LayerPixels>{};
    return std::optional<LayerPixels>(std::move(out));
}

std::uint8_t alpha_at(const LayerPixels& p, std::int64_t X, std::int64_t Y) {
    if (X < p.x || Y < p.y || X >= p.x + std::int64_t(p.w) || Y >= p.y + std::int64_t(p.h)) return 0;
    return p.rgba[((Y - p.y) * p.w + (X - p.x)) * 4 + 3];
}

bool all_transparent(const LayerPixels& p) {
    for (std::size_t i = 3; i < p.rgba.size(); i += 4)
        if (p.rgba[i]) return false;
    return true;
}

}  // namespace

Result decode_layer_alone(const PsdDoc& doc, std::size_t layer_index, double scale, std::vector<std::uint8_t> storage) {
    const PsdLayer& layer = doc.layers[layer_index];
    const std::int64_t w = std::int64_t(layer.right) - layer.left;
    const std::int64_t h = std::int64_t(layer.bottom) - layer.top;
    if (!within_limits(w, h) || !has_pixel_data(layer)) return std::optional<LayerPixels>{};
    auto pixels = decode_visible(doc, layer, scale, std::move(storage));
    if (!pixels) return std::unexpected(damaged_layer(layer.name, layer_index));
    // Layers are drawn and built into templates as sRGB: a document in another space (Adobe
    // RGB, a wide-gamut screen's) is converted from its profile now.
    if (*pixels) convert_to_srgb((*pixels)->rgba, 4, doc.icc_profile);
    return pixels;
}

std::optional<LayerPixels> finish_layer_pixels(LayerDecoder& decoder, std::size_t layer_index, bool keep_as_clip_base,
                                               std::optional<LayerPixels> pixels) {
    const PsdDoc& doc = *decoder.doc;
    const PsdLayer& layer = doc.layers[layer_index];
    if (layer.clipped) {
        if (!pixels) return std::nullopt;
        if (auto base = clip_base_of(doc, layer_index)) {
            const auto& slot = decoder.clip_base;
            if (!slot || slot->layer_index != *base || !slot->pixels) return std::nullopt;
            const LayerPixels& b = *slot->pixels;
            for (std::uint64_t r = 0; r < pixels->h; ++r) {
                for (std::uint64_t c = 0; c < pixels->w; ++c) {
                    std::uint8_t& a = pixels->rgba[(r * pixels->w + c) * 4 + 3];
                    const std::uint32_t ba = alpha_at(b, pixels->x + std::int64_t(c), pixels->y + std::int64_t(r));
                    a = static_cast<std::uint8_t>((ba * a + 127) / 255);
                }
            }
        }
    } else {
        ClipBase slot{layer_index, std::nullopt};
        if (keep_as_clip_base && pixels) slot.pixels = *pixels;
        decoder.clip_base = std::move(slot);
    }

    if (pixels && all_transparent(*pixels)) return std::nullopt;
    return pixels;
}

Result decode_layer_pixels(LayerDecoder& decoder, std::size_t layer_index, bool keep_as_clip_base) {
    KALEMO_TRY(pixels, decode_layer_alone(*decoder.doc, layer_index, decoder.scale));
    return finish_layer_pixels(decoder, layer_index, keep_as_clip_base, std::move(pixels));
}

}  // namespace kalemo::psd
