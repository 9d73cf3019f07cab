#include "export/band_jpeg.hpp"

#include <algorithm>
#include <atomic>
#include <numeric>
#include <optional>
#include <thread>

namespace kalemo::exporting {

namespace {

// Print keeps colour at every pixel (4:4:4): blocks of 8 × 8 pixels; a restart interval counts
// at most 65535 of them.
constexpr std::uint64_t mcu_px = 8;
constexpr std::uint64_t max_restart_interval = 65535;
// Below this many rows a band costs more in threads than it saves.
constexpr std::uint64_t min_band_rows = 256;

constexpr std::uint8_t marker_sof0 = 0xC0, marker_dht = 0xC4, marker_sos = 0xDA, marker_dri = 0xDD, marker_rst0 = 0xD0,
                       marker_eoi = 0xD9;

std::uint64_t stride_of(const PixelRows& rows) {
    return rows.stride ? rows.stride : rows.width * (rows.format == PixelFormat::rgba ? 4 : 3);
}

// Where one encoded band's pieces lie: its header segments up to the scan, the scan header,
// and the coded data between the scan header and the end marker.
struct BandParts {
    std::size_t sof = 0;       // offset of the frame header's marker
    std::size_t sos = 0;       // offset of the scan header's marker
    std::size_t data = 0;      // first byte of coded data
    std::size_t data_end = 0;  // offset of the end marker
};

std::optional<BandParts> parts_of(std::span<const std::uint8_t> jpeg) {
    BandParts parts;
    std::size_t at = 2;  // past the start marker
    bool seen_sof = false;
    while (at + 4 <= jpeg.size()) {
        if (jpeg[at] != 0xFF) return std::nullopt;
        const std::uint8_t marker = jpeg[at + 1];
        const std::size_t length = std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
        if (length < 2 || at + 2 + length > jpeg.size()) return std::nullopt;
        if (marker == marker_sof0) {
            parts.sof = at;
            seen_sof = true;
        } else if (marker == marker_dri || (marker >= 0xC1 && marker <= 0xCF && marker != marker_dht)) {
            return std::nullopt;  // only a plain baseline encode without restarts is joined
        } else if (marker == marker_sos) {
            parts.sos = at;
            parts.data = at + 2 + length;
            break;
        }
        at += 2 + length;
    }
    if (!seen_sof || parts.data == 0 || jpeg.size() < parts.data + 2) return std::nullopt;
    parts.data_end = jpeg.size() - 2;
    if (jpeg[parts.data_end] != 0xFF || jpeg[parts.data_end + 1] != marker_eoi) return std::nullopt;
    return parts;
}

// The bands join only when they share every table: all that precedes the scan, the frame's
// height apart, is the same in each.
bool same_tables(std::span<const std::uint8_t> a, const BandParts& pa, std::span<const std::uint8_t> b,
                 const BandParts& pb) {
    if (pa.sof != pb.sof || pa.data != pb.data) return false;
    constexpr std::size_t height_at = 5;  // FF C0, length (2), precision (1), then the height
    for (std::size_t i = 0; i < pa.data; ++i) {
        if (i == pa.sof + height_at || i == pa.sof + height_at + 1) continue;
        if (a[i] != b[i]) return false;
    }
    return true;
}

std::vector<std::uint8_t> joined(const std::vector<std::vector<std::uint8_t>>& bands,
                                 const std::vector<BandParts>& parts, std::uint64_t height, std::uint16_t interval) {
    std::size_t size = parts[0].data + 6 + 2;
    for (std::size_t i = 0; i < bands.size(); ++i) size += parts[i].data_end - parts[i].data + 2;
    std::vector<std::uint8_t> out;
    out.reserve(size);
    const auto& first = bands[0];
    const auto at = [](const std::vector<std::uint8_t>& v, std::size_t i) {
        return v.begin() + static_cast<std::ptrdiff_t>(i);
    };
    out.insert(out.end(), first.begin(), at(first, parts[0].sos));
    out[parts[0].sof + 5] = static_cast<std::uint8_t>(height >> 8);
    out[parts[0].sof + 6] = static_cast<std::uint8_t>(height & 0xFF);
    const std::uint8_t dri[] = {
        0xFF, marker_dri, 0, 4, static_cast<std::uint8_t>(interval >> 8), static_cast<std::uint8_t>(interval & 0xFF)};
    out.insert(out.end(), std::begin(dri), std::end(dri));
    out.insert(out.end(), at(first, parts[0].sos), at(first, parts[0].data));
    for (std::size_t i = 0; i < bands.size(); ++i) {
        if (i > 0) {
            out.push_back(0xFF);
            out.push_back(static_cast<std::uint8_t>(marker_rst0 + (i - 1) % 8));
        }
        out.insert(out.end(), at(bands[i], parts[i].data), at(bands[i], parts[i].data_end));
    }
    out.push_back(0xFF);
    out.push_back(marker_eoi);
    return out;
}

// One band: the rows [top, top + rows) of piece `piece`.
struct Band {
    std::size_t piece = 0;
    std::uint64_t top = 0, rows = 0;
};

// Rows of blocks a band. Every band but the last holds as many (the restart interval is one
// number), and no band crosses from one piece into the next: the band divides every piece
// but the last. Aimed at an even share of the threads, within the restart interval's bound.
std::uint64_t band_block_rows(std::span<const PixelRows> pieces, std::uint64_t block_rows, std::uint64_t blocks_across,
                              unsigned threads) {
    std::uint64_t cap = std::max<std::uint64_t>((block_rows + threads - 1) / threads, min_band_rows / mcu_px);
    cap = std::min(cap, max_restart_interval / blocks_across);
    std::uint64_t common = 0;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) common = std::gcd(common, pieces[i].height / mcu_px);
    if (common == 0) return cap;
    for (std::uint64_t d = std::min(cap, common); d > 1; --d)
        if (common % d == 0) return d;
    return 1;
}

std::vector<Band> bands_of(std::span<const PixelRows> pieces, std::uint64_t band_rows) {
    std::vector<Band> bands;
    for (std::size_t p = 0; p < pieces.size(); ++p)
        for (std::uint64_t top = 0; top < pieces[p].height; top += band_rows)
            bands.push_back({p, top, std::min(band_rows, pieces[p].height - top)});
    return bands;
}

// The pieces copied one under the other into packed rows.
std::vector<std::uint8_t> stacked(std::span<const PixelRows> pieces, std::uint64_t row_bytes) {
    std::vector<std::uint8_t> out;
    for (const PixelRows& piece : pieces)
        for (std::uint64_t y = 0; y < piece.height; ++y) {
            const auto row = piece.bytes.subspan(y * stride_of(piece), row_bytes);
            out.insert(out.end(), row.begin(), row.end());
        }
    return out;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg_in_bands(std::span<const PixelRows> pieces,
                                                                           int quality, std::uint16_t dpi,
                                                                           unsigned threads) {
    if (pieces.empty()) return std::unexpected(std::string("no pixels"));
    const PixelRows& first = pieces.front();
    const std::uint64_t row_bytes = first.width * (first.format == PixelFormat::rgba ? 4 : 3);
    std::uint64_t height = 0;
    bool on_block_rows = true;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const PixelRows& piece = pieces[i];
        if (piece.width != first.width || piece.format != first.format || piece.height == 0)
            return std::unexpected(std::string("pieces of unlike rows"));
        if (piece.bytes.size() < (piece.height - 1) * stride_of(piece) + row_bytes)
            return std::unexpected(std::string("piece shorter than its rows"));
        if (i + 1 < pieces.size() && piece.height % mcu_px) on_block_rows = false;
        height += piece.height;
    }
    if (!on_block_rows) {
        const std::vector<std::uint8_t> whole = stacked(pieces, row_bytes);
        const PixelRows one{whole, first.width, height, first.format, row_bytes};
        return encode_jpeg_in_bands(std::span(&one, 1), quality, dpi, threads);
    }
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    const std::uint64_t blocks_across = (first.width + mcu_px - 1) / mcu_px;
    const std::uint64_t block_rows = (height + mcu_px - 1) / mcu_px;
    if (blocks_across > max_restart_interval || height > 65535)
        return std::unexpected(std::string("picture too large"));
    const std::uint64_t band_rows = band_block_rows(pieces, block_rows, blocks_across, threads) * mcu_px;
    const std::vector<Band> bands = bands_of(pieces, band_rows);
    if (bands.size() == 1) return encode_jpeg(first, quality, dpi, Chroma::full);

    std::vector<std::expected<std::vector<std::uint8_t>, std::string>> coded(bands.size());
    {
        std::atomic<std::size_t> next{0};
        std::vector<std::jthread> workers;
        for (unsigned t = 0; t < std::min<std::size_t>(threads, bands.size()); ++t)
            workers.emplace_back([&] {
                for (std::size_t b; (b = next.fetch_add(1)) < bands.size();) {
                    const PixelRows& piece = pieces[bands[b].piece];
                    const std::uint64_t stride = stride_of(piece);
                    const PixelRows band{
                        piece.bytes.subspan(bands[b].top * stride, (bands[b].rows - 1) * stride + row_bytes),
                        piece.width, bands[b].rows, piece.format, stride};
                    coded[b] = encode_jpeg(band, quality, dpi, Chroma::full);
                }
            });
    }
    std::vector<std::vector<std::uint8_t>> data;
    std::vector<BandParts> parts;
    for (auto& band : coded) {
        if (!band) return std::unexpected(band.error());
        auto p = parts_of(*band);
        // An encoder that wrote anything but one plain scan with shared tables: encoded whole.
        if (!p || (!parts.empty() && !same_tables(data[0], parts[0], *band, *p))) {
            const std::vector<std::uint8_t> whole = stacked(pieces, row_bytes);
            return encode_jpeg({whole, first.width, height, first.format, row_bytes}, quality, dpi, Chroma::full);
        }
        parts.push_back(*p);
        data.push_back(std::move(*band));
        band = {};
    }
    return joined(data, parts, height, static_cast<std::uint16_t>(band_rows / mcu_px * blocks_across));
}

}  // namespace kalemo::exporting
