#include "import/resample.hpp"

#include <algorithm>
#include <cmath>

namespace kalemo::import {

namespace {

// The source pixels and weights behind each output coordinate of one axis.
struct AxisTaps {
    std::vector<std::uint32_t> first;   // first source index per output
    std::vector<std::uint32_t> count;   // number of taps per output
    std::vector<std::uint32_t> offset;  // start of its weights in `weights`
    std::vector<float> weights;
};

AxisTaps axis_taps(std::uint32_t source, std::uint32_t target) {
    AxisTaps taps;
    taps.first.resize(target);
    taps.count.resize(target);
    taps.offset.resize(target);
    const double scale = static_cast<double>(source) / target;
    for (std::uint32_t i = 0; i < target; ++i) {
        const double start = i * scale;
        const double end = std::min<double>((i + 1) * scale, source);
        auto j0 = static_cast<std::uint32_t>(std::floor(start));
        auto j1 = std::min<std::uint32_t>(static_cast<std::uint32_t>(std::ceil(end)), source);
        if (j1 <= j0) j1 = j0 + 1;
        taps.first[i] = j0;
        taps.offset[i] = static_cast<std::uint32_t>(taps.weights.size());
        const double span = end - start;
        for (std::uint32_t j = j0; j < j1; ++j) {
            double covered = std::min<double>(end, j + 1) - std::max<double>(start, j);
            taps.weights.push_back(static_cast<float>(std::max(covered, 0.0) / span));
        }
        taps.count[i] = j1 - j0;
    }
    return taps;
}

}  // namespace

Size fit_inside(std::uint32_t width, std::uint32_t height, std::uint32_t n) {
    if (width == 0 || height == 0) return {1, 1};
    const double s = std::min(static_cast<double>(n) / width, static_cast<double>(n) / height);
    auto side = [&](std::uint32_t v) { return static_cast<std::uint32_t>(std::max(1.0, std::round(v * s))); };
    return {side(width), side(height)};
}

namespace {

// Source rows that one output row can cover: its span rounded out, plus one.
std::uint32_t window_rows(std::uint32_t source, std::uint32_t target) {
    return static_cast<std::uint32_t>(std::ceil(static_cast<double>(source) / target)) + 1;
}

}  // namespace

std::uint64_t resample_work_bytes(Size source, Size target) {
    if (source == target || target.width == 0 || target.height == 0) return 0;
    const std::uint64_t row = static_cast<std::uint64_t>(target.width) * 3 * sizeof(float);
    const std::uint64_t rows = std::min<std::uint64_t>(window_rows(source.height, target.height), source.height) + 1;
    // Per output coordinate: first, count, offset and its weights.
    auto taps = [](std::uint32_t s, std::uint32_t t) {
        return static_cast<std::uint64_t>(t) * (3 * sizeof(std::uint32_t) + window_rows(s, t) * sizeof(float));
    };
    return rows * row + taps(source.width, target.width) + taps(source.height, target.height);
}

RgbImage resample_area(const RgbImage& source, Size target) {
    if (source.width == target.width && source.height == target.height) return source;
    const AxisTaps xs = axis_taps(source.width, target.width);
    const AxisTaps ys = axis_taps(source.height, target.height);

    // The horizontal pass into floats, one source row at a time, kept in a
    // ring of as many rows as one output row reads: the rows an output row
    // needs only move forwards, so each source row is passed once and no
    // float copy of the whole image is ever held.
    const std::size_t row = static_cast<std::size_t>(target.width) * 3;
    const std::uint32_t window = *std::max_element(ys.count.begin(), ys.count.end());
    std::vector<float> ring(row * window);
    std::uint32_t passed = 0;  // source rows [0, passed) are through the horizontal pass
    auto pass_row = [&](std::uint32_t y) {
        const std::uint8_t* in = source.pixels.data() + static_cast<std::size_t>(y) * source.width * 3;
        float* out = ring.data() + (y % window) * row;
        for (std::uint32_t x = 0; x < target.width; ++x) {
            const std::uint8_t* p = in + static_cast<std::size_t>(xs.first[x]) * 3;
            const float* w = xs.weights.data() + xs.offset[x];
            float r = 0, g = 0, b = 0;
            for (std::uint32_t k = 0; k < xs.count[x]; ++k, p += 3) {
                r += w[k] * p[0];
                g += w[k] * p[1];
                b += w[k] * p[2];
            }
            out[x * 3] = r;
            out[x * 3 + 1] = g;
            out[x * 3 + 2] = b;
        }
    };

    // Vertical pass: weighted sums of whole rows.
    RgbImage result{target.width, target.height, std::vector<std::uint8_t>(row * target.height)};
    std::vector<float> sum(row);
    for (std::uint32_t y = 0; y < target.height; ++y) {
        for (; passed < ys.first[y] + ys.count[y]; ++passed) pass_row(passed);
        std::fill(sum.begin(), sum.end(), 0.0f);
        const float* w = ys.weights.data() + ys.offset[y];
        for (std::uint32_t k = 0; k < ys.count[y]; ++k) {
            const float* in = ring.data() + static_cast<std::size_t>((ys.first[y] + k) % window) * row;
            const float wk = w[k];
            for (std::size_t i = 0; i < row; ++i) sum[i] += wk * in[i];
        }
        std::uint8_t* out = result.pixels.data() + y * row;
        for (std::size_t i = 0; i < row; ++i)
            out[i] = static_cast<std::uint8_t>(std::clamp(sum[i] + 0.5f, 0.0f, 255.0f));
    }
    return result;
}

bool swaps_axes(std::uint16_t orientation) { return orientation >= 5 && orientation <= 8; }

RgbImage orient(RgbImage image, std::uint16_t orientation) {
    if (orientation < 2 || orientation > 8) return image;
    const std::uint32_t w = image.width, h = image.height;
    const bool swap = swaps_axes(orientation);
    RgbImage out{swap ? h : w, swap ? w : h, std::vector<std::uint8_t>(image.pixels.size())};
    // For each output pixel (x, y), the source pixel it shows.
    for (std::uint32_t y = 0; y < out.height; ++y) {
        for (std::uint32_t x = 0; x < out.width; ++x) {
            std::uint32_t sx = 0, sy = 0;
            switch (orientation) {
                case 2:
                    sx = w - 1 - x;
                    sy = y;
                    break;  // mirror left-right
                case 3:
                    sx = w - 1 - x;
                    sy = h - 1 - y;
                    break;  // 180°
                case 4:
                    sx = x;
                    sy = h - 1 - y;
                    break;  // mirror top-bottom
                case 5:
                    sx = y;
                    sy = x;
                    break;  // 90° clockwise, then mirror left-right
                case 6:
                    sx = y;
                    sy = h - 1 - x;
                    break;  // 90° clockwise
                case 7:
                    sx = w - 1 - y;
                    sy = h - 1 - x;
                    break;  // 270° clockwise, then mirror left-right
                case 8:
                    sx = w - 1 - y;
                    sy = x;
                    break;  // 270° clockwise
            }
            const std::uint8_t* s = image.pixels.data() + (static_cast<std::size_t>(sy) * w + sx) * 3;
            std::uint8_t* d = out.pixels.data() + (static_cast<std::size_t>(y) * out.width + x) * 3;
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    }
    return out;
}

}  // namespace kalemo::import
