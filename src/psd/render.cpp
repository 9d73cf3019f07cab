#include "psd/render.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <span>
#include <thread>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/task_arena.h>

#include "psd/channel.hpp"
#include "psd/layer_tree.hpp"
#include "psd/pixels.hpp"
#include "psd/plan_compositor.hpp"
#include "lib/colour_profile.hpp"
#include "lib/try.hpp"

namespace kalemo::psd {

namespace {

// The first source index of each of `dst` bins, then `src`: bin t covers [first[t], first[t + 1]).
// The bins are those of bin_index_map, which never leaves one empty while dst <= src.
std::vector<std::uint64_t> bin_starts(std::uint64_t src, std::uint64_t dst) {
    const std::vector<std::uint64_t> bins = bin_index_map(src, dst, 0, src);
    std::vector<std::uint64_t> starts(static_cast<std::size_t>(dst + 1), src);
    for (std::uint64_t i = src; i-- > 0;) starts[static_cast<std::size_t>(bins[i])] = i;
    return starts;
}

// Source rows averaged into one thumbnail row at most. A 12000-pixel side shown at 480 puts
// 25 rows into each; eight spread evenly over them give the same picture for a third of the
// reading (a row not read costs nothing: its stored length is skipped). On average the
// pixels stay within a level of the full average; a line one pixel tall weighs an eighth of
// its thumbnail pixel, or nothing, instead of a twenty-fifth. Columns are all summed.
constexpr std::uint64_t SAMPLED_ROWS = 8;

// The rows of [first, last) that are read: all of them when there are few, else
// SAMPLED_ROWS spread evenly, each at the middle of its share.
std::vector<std::uint64_t> sampled_rows(std::uint64_t first, std::uint64_t last) {
    const std::uint64_t n = last - first;
    std::vector<std::uint64_t> rows;
    if (n <= SAMPLED_ROWS) {
        for (std::uint64_t y = first; y < last; ++y) rows.push_back(y);
    } else {
        for (std::uint64_t j = 0; j < SAMPLED_ROWS; ++j) rows.push_back(first + (2 * j + 1) * n / (2 * SAMPLED_ROWS));
    }
    return rows;
}

}  // namespace

std::optional<MergedImage> read_merged_image(const PsdDoc& doc, std::uint32_t side) {
    const std::uint64_t size = doc_size(doc);
    const std::uint64_t start = doc.merged_data_offset;
    if (start > size || size - start < 2) return std::nullopt;
    StreamedRange table_reader = whole_document(doc);
    const Bytes code_bytes = table_reader.view(start, 2);
    if (code_bytes.size() < 2) return std::nullopt;
    const unsigned code = (unsigned(code_bytes[0]) << 8) | code_bytes[1];
    if (code != 0 && code != 1) return std::nullopt;

    const double f = std::min(double(side) / double(std::max(doc.width, doc.height)), 1.0);
    const std::uint64_t W = doc.width, H = doc.height;
    const std::uint64_t tw = std::max<std::uint64_t>(1, std::uint64_t(double(W) * f));
    const std::uint64_t th = std::max<std::uint64_t>(1, std::uint64_t(double(H) * f));

    // PackBits: a table of one count per row of every channel, read as needed.
    const std::uint64_t count_width = doc.is_psb ? 4 : 2;
    std::uint64_t data = start + 2;
    Bytes table;
    if (code == 1) {
        const std::uint64_t rows = std::uint64_t(doc.channels) * H;
        if (rows > (size - data) / count_width) return std::nullopt;
        table = table_reader.view(data, rows * count_width);
        if (table.size() < rows * count_width) return std::nullopt;
        data += rows * count_width;
    }
    // The stored rows must be able to hold the picture (a PackBits pair gives
    // at most 128 pixels), so a header cannot make us allocate more than the
    // file could fill.
    {
        const std::uint64_t stored_rows = std::uint64_t(std::min<unsigned>(doc.channels, 4)) * H;
        const std::uint64_t least_row_bytes = code == 0 ? W : 2 * ((W + 127) / 128);
        if (least_row_bytes > 0 && stored_rows > (size - data) / least_row_bytes) return std::nullopt;
    }
    auto row_count = [&](std::uint64_t index) {
        std::uint64_t v = 0;
        for (std::uint64_t i = 0; i < count_width; ++i) v = (v << 8) | table[index * count_width + i];
        return v;
    };

    const unsigned colour_channels = doc.is_grey ? 1 : 3;
    const bool has_alpha = doc.merged_alpha && doc.channels > colour_channels;
    const unsigned alpha_channel = colour_channels;
    const unsigned channels = std::min<unsigned>(doc.channels, 4);
    // Which outputs channel `c` feeds: bits 0..2 colour, bit 3 alpha.
    auto feeds_of = [&](unsigned c) {
        unsigned feeds = 0;
        for (unsigned k = 0; k < 3; ++k)
            if ((doc.is_grey ? 0u : k) == c) feeds |= 1u << k;
        if (has_alpha && c == alpha_channel) feeds |= 8u;
        return feeds;
    };
    // Steps over the next stored row, decoding it into `row` when it is wanted;
    // false when the data is cut short.
    // The rows are met in order, so they are read in large sequential reads.
    std::uint64_t position = data;
    StreamedRange rows_reader = whole_document(doc, std::size_t(4) << 20);
    auto next_row = [&](unsigned c, std::uint64_t y, bool wanted, std::span<std::uint8_t> row) {
        const std::uint64_t n = code == 0 ? W : row_count(std::uint64_t(c) * H + y);
        if (position > size || size - position < n) return false;
        if (wanted) {
            const Bytes stored = rows_reader.view(position, n);
            if (stored.size() < n) return false;  // cut short while being read
            if (code == 0)
                std::copy_n(stored.data(), W, row.data());
            else
                unpack_bits_into(stored, row);
        }
        position += n;
        return true;
    };

    MergedImage merged;
    merged.image = RgbaImage::transparent(tw, th);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(W));
    if (tw == W && th == H) {
        // Full size: every stored pixel is one output pixel, so rows go
        // straight into the image without averaging sums.
        std::uint8_t* out = merged.image.rgba.data();
        if (!has_alpha)
            for (std::uint64_t i = 0; i < W * H; ++i) out[i * 4 + 3] = 255;
        for (unsigned c = 0; c < channels; ++c) {
            const unsigned feeds = feeds_of(c);
            for (std::uint64_t y = 0; y < H; ++y) {
                if (!next_row(c, y, feeds != 0, row)) return std::nullopt;
                std::uint8_t* line = out + y * W * 4;
                for (unsigned k = 0; k < 4; ++k) {
                    if (!(feeds & (1u << k))) continue;
                    for (std::uint64_t x = 0; x < W; ++x) line[x * 4 + k] = row[x];
                }
            }
        }
    } else {
        // Where each stored row starts, channel by channel. The rows lie end to end, so all
        // of them are inside the file when the last one ends inside it.
        const std::uint64_t stored = std::uint64_t(channels) * H;
        std::vector<std::uint64_t> offsets(static_cast<std::size_t>(stored + 1), data);
        for (std::uint64_t i = 0; i < stored; ++i) offsets[i + 1] = offsets[i] + (code == 0 ? W : row_count(i));
        if (offsets.back() > size) return std::nullopt;
        const std::vector<std::uint64_t> column_starts = bin_starts(W, tw), row_starts = bin_starts(H, th);
        std::uint8_t* out = merged.image.rgba.data();
        // Each thumbnail row is made from its own source rows, so the rows go to every core.
        tbb::parallel_for(
            tbb::blocked_range<std::uint64_t>(0, th), [&](const tbb::blocked_range<std::uint64_t>& range) {
                std::vector<std::uint8_t> unpacked(static_cast<std::size_t>(W));
                StreamedRange reader = whole_document(doc);
                std::vector<std::uint64_t> sums(static_cast<std::size_t>(tw * 4));
                for (std::uint64_t ty = range.begin(); ty != range.end(); ++ty) {
                    std::fill(sums.begin(), sums.end(), 0);
                    const std::vector<std::uint64_t> rows = sampled_rows(row_starts[ty], row_starts[ty + 1]);
                    for (unsigned c = 0; c < channels; ++c) {
                        const unsigned feeds = feeds_of(c);
                        if (!feeds) continue;
                        for (const std::uint64_t y : rows) {
                            const std::uint64_t at = offsets[c * H + y], length = offsets[c * H + y + 1] - at;
                            const Bytes stored = reader.view(at, length);
                            const std::uint8_t* row = stored.data();
                            if (code == 1) {
                                unpack_bits_into(stored, unpacked);
                                row = unpacked.data();
                            } else if (stored.size() < W) {
                                // Cut short while being read: the missing bytes read as zeros.
                                std::fill(std::copy(stored.begin(), stored.end(), unpacked.begin()), unpacked.end(), 0);
                                row = unpacked.data();
                            }
                            for (std::uint64_t t = 0; t < tw; ++t) {
                                std::uint32_t sum = 0;  // at most W bytes of 255
                                for (std::uint64_t x = column_starts[t]; x < column_starts[t + 1]; ++x) sum += row[x];
                                for (unsigned k = 0; k < 4; ++k)
                                    if (feeds & (1u << k)) sums[t * 4 + k] += sum;
                            }
                        }
                    }
                    std::uint8_t* line = out + ty * tw * 4;
                    for (std::uint64_t t = 0; t < tw; ++t) {
                        const std::uint64_t n = rows.size() * (column_starts[t + 1] - column_starts[t]);
                        for (unsigned k = 0; k < 3; ++k) line[t * 4 + k] = std::uint8_t(sums[t * 4 + k] / n);
                        line[t * 4 + 3] = has_alpha ? std::uint8_t(sums[t * 4 + 3] / n) : 255;
                    }
                }
            });
    }
    merged.uniform = true;
    const auto& px = merged.image.rgba;
    for (std::size_t i = 4; i < px.size() && merged.uniform; i += 4)
        merged.uniform = std::equal(px.begin() + i, px.begin() + i + 4, px.begin());
    convert_to_srgb(merged.image.rgba, 4, doc.icc_profile);  // as the layers are
    return merged;
}

namespace {

// About what decoding the layer at `scale` holds: its box cut to the canvas.
std::uint64_t decoded_bytes(const PsdLayer& layer, double scale, const RgbaImage& canvas) {
    const CanvasBox b = layer_canvas_box(layer, scale);
    const double w = std::min(b.x1, double(canvas.w)) - std::max(b.x0, 0.0);
    const double h = std::min(b.y1, double(canvas.h)) - std::max(b.y0, 0.0);
    return w > 0 && h > 0 ? std::uint64_t(w * h) * 4 : 0;
}

using Decoded = std::expected<std::optional<LayerPixels>, std::string>;

// Pixel buffers of layers already composited, for the layers still to decode:
// on a large document, fresh pages cost more than decoding into them.
class BufferPool {
public:
    explicit BufferPool(std::uint64_t max_bytes) : m_max_bytes(max_bytes) {}

    // The smallest buffer that holds `bytes`, else the largest one, else none.
    std::vector<std::uint8_t> take(std::uint64_t bytes) {
        std::lock_guard lock(m_mutex);
        if (m_free.empty()) return {};
        std::size_t pick = 0;
        for (std::size_t i = 1; i < m_free.size(); ++i) {
            const std::uint64_t c = m_free[i].capacity(), best = m_free[pick].capacity();
            const bool fits = c >= bytes, best_fits = best >= bytes;
            if (fits != best_fits ? fits : fits ? c < best : c > best) pick = i;
        }
        std::vector<std::uint8_t> out = std::move(m_free[pick]);
        m_free.erase(m_free.begin() + std::ptrdiff_t(pick));
        m_bytes -= out.capacity();
        return out;
    }
    // Kept while the pool holds no more than its bound; freed otherwise.
    void give(std::vector<std::uint8_t> buffer) {
        std::lock_guard lock(m_mutex);
        if (buffer.capacity() == 0 || m_bytes + buffer.capacity() > m_max_bytes) return;
        m_bytes += buffer.capacity();
        m_free.push_back(std::move(buffer));
    }

private:
    std::mutex m_mutex;
    std::vector<std::vector<std::uint8_t>> m_free;
    std::uint64_t m_bytes = 0;
    const std::uint64_t m_max_bytes;
};

}  // namespace

std::expected<std::size_t, std::string> draw_layers(const PsdDoc& doc, const DrawPlan& plan, double scale,
                                                    RgbaImage& canvas) {
    const std::vector<FlatLayer>& entries = plan.entries;
    // Layers are decoded in batches on all cores while the batch before is
    // composited in draw order. Two batches at most are held, each decoding
    // at most half the canvas's bytes (or one layer), so memory stays within
    // about one more canvas.
    const std::uint64_t batch_budget = std::max<std::uint64_t>(canvas.rgba.size() / 2, 1);
    const std::size_t max_batch = 2 * std::size_t(std::max(1, tbb::this_task_arena::max_concurrency()));
    auto next_batch_end = [&](std::size_t first) {
        std::size_t last = first;
        std::uint64_t bytes = 0;
        while (last < entries.size() && last - first < max_batch) {
            const std::uint64_t b = decoded_bytes(doc.layers[entries[last].layer_index], scale, canvas);
            if (last > first && bytes + b > batch_budget) break;
            bytes += b;
            ++last;
        }
        return last;
    };
    // Buffers in flight stay within two batches, and the pool within two canvases.
    BufferPool pool(std::max<std::uint64_t>(2 * canvas.rgba.size(), 1));
    auto decode_batch = [&](std::size_t first, std::size_t last) {
        std::vector<Decoded> out(last - first, std::optional<LayerPixels>{});
        tbb::parallel_for(std::size_t(first), last, [&](std::size_t i) {
            const PsdLayer& layer = doc.layers[entries[i].layer_index];
            out[i - first] =
                decode_layer_alone(doc, entries[i].layer_index, scale, pool.take(decoded_bytes(layer, scale, canvas)));
        });
        return out;
    };

    LayerDecoder decoder{&doc, scale, std::nullopt};
    std::size_t drawn = 0;
    std::optional<std::string> failure;
    PlanCompositor compositor(doc, plan, scale, canvas);
    // Finishes and composites one batch in order; false at the first failure.
    auto composite_batch = [&](std::size_t first, std::vector<Decoded>& batch) {
        for (std::size_t k = 0; k < batch.size(); ++k) {
            const std::size_t i = first + k;
            if (!batch[k]) {
                failure = batch[k].error();
                return false;
            }
            const bool keep = i + 1 < entries.size() && doc.layers[entries[i + 1].layer_index].clipped;
            auto pixels = finish_layer_pixels(decoder, entries[i].layer_index, keep, std::move(*batch[k]));
            batch[k] = std::optional<LayerPixels>{};
            if (pixels) {
                compositor.draw_layer(i, *pixels);
                ++drawn;
                pool.give(std::move(pixels->rgba));
            }
        }
        return true;
    };

    std::size_t first = 0, last = next_batch_end(0);
    std::vector<Decoded> current = decode_batch(first, last);
    while (first < entries.size()) {
        const std::size_t next_last = next_batch_end(last);
        std::vector<Decoded> next;
        bool ok = true;
        tbb::parallel_invoke([&] { ok = composite_batch(first, current); },
                             [&] { next = decode_batch(last, next_last); });
        if (!ok) return std::unexpected(*failure);
        current = std::move(next);
        first = last;
        last = next_last;
    }
    compositor.finish();
    return drawn;
}

std::expected<RgbaImage, std::string> render_psd(const PsdDoc& doc, std::uint32_t side) {
    std::optional<MergedImage> merged = read_merged_image(doc, side);
    if (merged && !merged->uniform) return std::move(merged->image);

    const double f = std::min(double(side) / double(std::max(doc.width, doc.height)), 1.0);
    RgbaImage canvas = RgbaImage::transparent(std::max<std::uint64_t>(1, std::uint64_t(std::ceil(doc.width * f))),
                                              std::max<std::uint64_t>(1, std::uint64_t(std::ceil(doc.height * f))));
    KALEMO_TRY(drawn, draw_layers(doc, draw_plan(doc), f, canvas));
    // A flat single-colour document keeps its colour rather than turning transparent.
    if (merged && merged->uniform) {
        bool visible = false;
        for (std::size_t i = 3; drawn && !visible && i < canvas.rgba.size(); i += 4) visible = canvas.rgba[i] != 0;
        if (!visible) return std::move(merged->image);
    }
    return canvas;
}

}  // namespace kalemo::psd
