#include "import/decode.hpp"

#include <turbojpeg.h>
#include <vips/vips8>

#include <algorithm>
#include <cstring>
#include <cctype>
#include <filesystem>
#include <mutex>

#include <fmt/format.h>

#include "import/jpeg_segments.hpp"
#include "import/jpeg_uri.hpp"
#include "import/photo_file.hpp"
#include "import/decoder_texts.hpp"
#include "import/jpeg_warnings.hpp"
#include "lib/colour_profile.hpp"
#include "lib/encoding.hpp"
#include "lib/file_types.hpp"
#include "lib/files.hpp"
#include "lib/try.hpp"

namespace kalemo::import {

namespace {

enum class Format { jpeg, png, tiff, webp, gif };

// Read before the budget is taken: enough for the format and a JPEG's frame
// header behind its metadata segments.
constexpr std::uint64_t header_bytes = 1 << 20;

std::optional<Format> format_of_extension(std::string_view ext) {
    if (ext == "jpg" || ext == "jpeg") return Format::jpeg;
    if (ext == "png") return Format::png;
    if (ext == "tif" || ext == "tiff") return Format::tiff;
    if (ext == "webp") return Format::webp;
    if (ext == "gif") return Format::gif;
    return std::nullopt;
}

const char* format_name(Format f) {
    switch (f) {
        case Format::jpeg: return "JPEG";
        case Format::png: return "PNG";
        case Format::tiff: return "TIFF";
        case Format::webp: return "WebP";
        case Format::gif: return "GIF";
    }
    return "";
}

enum class Sniffed { jpeg, png, tiff, webp, gif, heif, other };

Sniffed sniffed_from_loader(const char* loader) {
    if (!loader) {
        vips_error_clear();
        return Sniffed::other;
    }
    std::string_view name(loader);
    auto is = [&](std::string_view prefix) { return name.starts_with(prefix); };
    if (is("VipsForeignLoadJpeg")) return Sniffed::jpeg;
    if (is("VipsForeignLoadPng") || is("VipsForeignLoadSpng")) return Sniffed::png;
    if (is("VipsForeignLoadTiff")) return Sniffed::tiff;
    if (is("VipsForeignLoadWebp")) return Sniffed::webp;
    if (is("VipsForeignLoadNsgif") || is("VipsForeignLoadGif")) return Sniffed::gif;
    if (is("VipsForeignLoadHeif")) return Sniffed::heif;
    return Sniffed::other;
}

// libvips reads the photo through the descriptor that was judged a regular
// file when it was opened, never by its path again: a path swapped for a FIFO
// in between would otherwise make the decode wait for a writer.
vips::VSource source_of(const PhotoFile& file) { return vips::VSource::new_from_descriptor(file.fd->get()); }

// libvips recognises content by its bytes; the loader it would pick tells the
// format. Only the loaders on this list may ever decode a photo. The start of
// the file tells most formats; a TIFF's directory can sit at its end, so
// libvips then looks at the file itself.
Sniffed sniff(std::span<const unsigned char> start, bool whole, const PhotoFile& file) {
    if (start.empty()) return Sniffed::other;
    const Sniffed s = sniffed_from_loader(vips_foreign_find_load_buffer(start.data(), start.size()));
    if (s != Sniffed::other || whole) return s;
    try {
        return sniffed_from_loader(vips_foreign_find_load_source(source_of(file).get_source()));
    } catch (const vips::VError&) {
        vips_error_clear();
        return Sniffed::other;
    }
}

bool matches(Sniffed s, Format f) {
    switch (f) {
        case Format::jpeg: return s == Sniffed::jpeg;
        case Format::png: return s == Sniffed::png;
        case Format::tiff: return s == Sniffed::tiff;
        case Format::webp: return s == Sniffed::webp;
        case Format::gif: return s == Sniffed::gif;
    }
    return false;
}

std::string too_large(std::uint64_t w, std::uint64_t h) {
    return fmt::format("Ảnh quá lớn: {} × {} cần hơn 512 MiB để giải mã", w, h);
}

// What a decoder that failed without a word of its own is reported as.
constexpr std::string_view undecodable = "Không giải mã được ảnh";

bool contains(std::string_view text, std::string_view lower_needle) {
    return ascii_lower(text).find(lower_needle) != std::string::npos;
}

// The decoder goes on after a warning; only some leave the pixels whole.
// Camera files often carry stray bytes between two header segments or before
// the end marker. Bytes before a restart marker are something else: the
// entropy data lost its place and the rows after it are garbage.
bool harmless_jpeg_warning(std::string_view message) {
    if (contains(message, "unknown jfif revision") || contains(message, "thumbnail image size does not match"))
        return true;
    static constexpr std::string_view extraneous = "extraneous bytes before marker 0x";
    if (!contains(message, extraneous)) return false;
    const std::string lower = ascii_lower(message);
    const std::string marker = lower.substr(lower.find(extraneous) + extraneous.size(), 2);
    return !(marker.size() == 2 && marker[0] == 'd' && marker[1] >= '0' && marker[1] <= '7');
}

struct TjHandle {
    tjhandle handle = nullptr;
    ~TjHandle() {
        if (handle) tjDestroy(handle);
    }
};

thread_local TjHandle thread_decompressor;

tjhandle decompressor() {
    if (!thread_decompressor.handle) thread_decompressor.handle = tjInitDecompress();
    return thread_decompressor.handle;
}

// A handle that failed mid-decode can keep stale state; the next photo gets a fresh one.
void drop_decompressor() {
    if (thread_decompressor.handle) tjDestroy(thread_decompressor.handle);
    thread_decompressor.handle = nullptr;
}

// The smallest DCT scale whose result still covers the fit (never above 1).
tjscalingfactor scale_for(int width, int height, std::uint32_t fit) {
    tjscalingfactor best{1, 1};
    if (fit == 0) return best;
    const Size target = fit_inside(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), fit);
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    double best_value = 1.0;
    for (int i = 0; i < count; ++i) {
        const auto f = factors[i];
        const double value = static_cast<double>(f.num) / f.denom;
        if (value > 1.0 || value >= best_value) continue;
        if (TJSCALED(width, f) >= static_cast<int>(target.width) &&
            TJSCALED(height, f) >= static_cast<int>(target.height)) {
            best = f;
            best_value = value;
        }
    }
    return best;
}

struct Pixels {
    RgbImage image;
    std::uint32_t full_width = 0;
    std::uint32_t full_height = 0;
    std::vector<unsigned char> icc;  // the colour profile the file gives its pixels, if any
};

std::uint64_t rgb_bytes(Size s) { return static_cast<std::uint64_t>(s.width) * s.height * 3; }

// What one decode holds at once, at the most. Its stages follow each other:
// reading (the file's bytes or libvips' source beside the pixels), turning
// upright (a second copy of the pixels), then for a fit the resample (the
// pixels, its working rows and the result) and the JPEG of the result (the
// encoder's buffer, its copy and the base64 text).
struct DecodeMemory {
    std::uint64_t file_held = 0;    // bytes of the file read into memory
    std::uint64_t vips_source = 0;  // libvips' decoded source in its own format
    Size decoded;                   // the pixels decoded, before turning upright
    Size full;                      // the photo's size
    std::uint32_t fit = 0;
};

// The decoders' and the resampler's own small tables and headers.
constexpr std::uint64_t small_allocations = 64 << 10;

std::uint64_t peak_bytes(const DecodeMemory& m) {
    const std::uint64_t decoded = rgb_bytes(m.decoded);
    std::uint64_t peak = std::max(decoded + std::max(m.file_held, m.vips_source), 2 * decoded);
    if (m.fit == 0) return peak + small_allocations;
    const Size out = fit_inside(m.full.width, m.full.height, m.fit);
    const Size turned{m.decoded.height, m.decoded.width}, out_turned{out.height, out.width};
    const std::uint64_t work = std::max(resample_work_bytes(m.decoded, out), resample_work_bytes(turned, out_turned));
    const std::uint64_t jpeg = tjBufSize(static_cast<int>(out.width), static_cast<int>(out.height), TJSAMP_420);
    const std::uint64_t encoding = rgb_bytes(out) + 2 * jpeg + (jpeg + 2) / 3 * 4 + 64;
    return std::max({peak, decoded + work + rgb_bytes(out), encoding}) + small_allocations;
}

// The frame header of a JPEG: its size and number of components.
struct JpegFrame {
    std::uint32_t width = 0, height = 0;
    unsigned components = 0;
};

std::optional<JpegFrame> jpeg_frame(std::span<const unsigned char> jpeg) {
    std::optional<JpegFrame> frame;
    walk_jpeg_segments(jpeg, [&](const JpegSegment& s) {
        const bool sof =
            s.marker >= 0xc0 && s.marker <= 0xcf && s.marker != 0xc4 && s.marker != 0xc8 && s.marker != 0xcc;
        if (sof && s.payload.size() >= 6)
            frame = JpegFrame{(std::uint32_t(s.payload[3]) << 8) | s.payload[4],
                              (std::uint32_t(s.payload[1]) << 8) | s.payload[2], s.payload[5]};
        return !sof;
    });
    return frame;
}

// nothing: the JPEG is CMYK and needs libvips.
std::expected<std::optional<Pixels>, std::string> decode_jpeg(std::span<const unsigned char> bytes, std::uint32_t fit) {
    tjhandle tj = decompressor();
    if (!tj) return std::unexpected(decoder_reason_text(tjGetErrorStr2(nullptr)));
    int width = 0, height = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(tj, bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height, &subsamp,
                            &colorspace) != 0 &&
        // A warning (stray bytes in the header) still gives the header; the decode judges it.
        (tjGetErrorCode(tj) != TJERR_WARNING || width <= 0 || height <= 0)) {
        std::string message = decoder_reason_text(tjGetErrorStr2(tj));
        drop_decompressor();
        return std::unexpected(message);
    }
    if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) return std::optional<Pixels>{};
    if (static_cast<std::uint64_t>(width) * height * 3 > decode_limit_bytes)
        return std::unexpected(too_large(width, height));

    const tjscalingfactor f = scale_for(width, height, fit);
    const int sw = TJSCALED(width, f), sh = TJSCALED(height, f);
    Pixels px;
    px.full_width = static_cast<std::uint32_t>(width);
    px.full_height = static_cast<std::uint32_t>(height);
    px.image = {static_cast<std::uint32_t>(sw), static_cast<std::uint32_t>(sh),
                std::vector<std::uint8_t>(static_cast<std::size_t>(sw) * sh * 3)};
    if (tjDecompress2(tj, bytes.data(), static_cast<unsigned long>(bytes.size()), px.image.pixels.data(), sw, 0, sh,
                      TJPF_RGB, 0) != 0) {
        std::string message = tjGetErrorStr2(tj);
        const bool fatal = tjGetErrorCode(tj) != TJERR_WARNING;
        drop_decompressor();
        if (fatal) return std::unexpected(decoder_reason_text(message));
        // TurboJPEG tells one warning; a harmless one can stand for several.
        for (const std::string& warning : jpeg_warnings(bytes)) {
            if (contains(warning, "premature end of jpeg file") || !harmless_jpeg_warning(warning))
                return std::unexpected(decoder_reason_text(warning));
        }
    }
    return std::optional<Pixels>(std::move(px));
}

std::string vips_failure(const vips::VError& e) {
    std::string text = e.what();
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    vips_error_clear();
    return text.empty() ? std::string(undecodable) : decoder_reason_text(text);
}

// Copies the image's pixels out strip by strip, top to bottom, so that only
// our buffer and a strip of libvips' are ever held.
std::expected<void, std::string> copy_pixels(const vips::VImage& image, RgbImage& out) {
    const int w = image.width(), h = image.height();
    out = {static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
           std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 3)};
    VipsRegion* region = vips_region_new(image.get_image());
    if (!region) return std::unexpected(std::string(undecodable));
    const std::size_t row = static_cast<std::size_t>(w) * 3;
    for (int top = 0; top < h; top += 64) {
        VipsRect strip{0, top, w, std::min(64, h - top)};
        if (vips_region_prepare(region, &strip) != 0) {
            g_object_unref(region);
            std::string text = vips_error_buffer();
            vips_error_clear();
            while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
            return std::unexpected(text.empty() ? std::string(undecodable) : decoder_reason_text(text));
        }
        for (int y = top; y < top + strip.height; ++y)
            std::memcpy(out.pixels.data() + static_cast<std::size_t>(y) * row, VIPS_REGION_ADDR(region, 0, y), row);
    }
    g_object_unref(region);
    return {};
}

// Straight from the opened file: libvips reads the header first, so the budget is
// taken before any pixel is decoded, and the file is never read whole.
std::expected<Pixels, std::string> decode_with_vips(const PhotoFile& file, Format format, std::optional<ExifInfo>& exif,
                                                    std::uint32_t fit, MemoryBudget& budget,
                                                    MemoryBudget::Lease& lease) {
    try {
        auto options =
            vips::VImage::option()->set("fail_on", VIPS_FAIL_ON_TRUNCATED)->set("access", VIPS_ACCESS_SEQUENTIAL);
        vips::VImage image = vips::VImage::new_from_source(source_of(file), "", options);
        const std::uint64_t need = static_cast<std::uint64_t>(image.width()) * image.height() * image.bands() *
                                   vips_format_sizeof(image.format());
        if (need > decode_limit_bytes) return std::unexpected(too_large(image.width(), image.height()));
        const Size full{static_cast<std::uint32_t>(image.width()), static_cast<std::uint32_t>(image.height())};
        // A TIFF's own header is EXIF's, read whole after the pixels.
        const std::uint64_t exif_block = format == Format::tiff ? file.size + 6 : 0;
        lease = budget.acquire(peak_bytes({exif_block, need, full, full, fit}));

        if (image.get_typeof("exif-data") != 0) {
            size_t length = 0;
            const void* blob = image.get_blob("exif-data", &length);
            exif = exif_info_from_jpeg_or_block({static_cast<const unsigned char*>(blob), length});
        }
        Pixels px;
        px.full_width = full.width;
        px.full_height = full.height;

        // An RGB image's own profile converts its colours once they are 8-bit RGB; a CMYK one
        // is read through its profile below, a grey one is taken as it is.
        const bool rgb =
            image.interpretation() == VIPS_INTERPRETATION_sRGB || image.interpretation() == VIPS_INTERPRETATION_RGB16;
        if (rgb && image.get_typeof(VIPS_META_ICC_NAME) != 0) {
            size_t length = 0;
            const auto* blob = static_cast<const unsigned char*>(image.get_blob(VIPS_META_ICC_NAME, &length));
            px.icc.assign(blob, blob + length);
        }

        if (image.has_alpha()) image = image.extract_band(0, vips::VImage::option()->set("n", image.bands() - 1));
        // Ink values need a press profile: the photo's own, else the CMYK
        // profile libvips carries. Reading C, M, Y as inverted R, G, B would
        // ignore the black ink and give a paler picture.
        if (image.interpretation() == VIPS_INTERPRETATION_CMYK)
            image = image.icc_import(vips::VImage::option()->set("input_profile", "cmyk")->set("embedded", true));
        if (image.interpretation() != VIPS_INTERPRETATION_sRGB || image.format() != VIPS_FORMAT_UCHAR)
            image = image.colourspace(VIPS_INTERPRETATION_sRGB);
        if (image.format() != VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_UCHAR);
        if (image.bands() == 1) image = image.bandjoin({image, image});
        if (image.bands() > 3) image = image.extract_band(0, vips::VImage::option()->set("n", 3));
        if (image.bands() != 3) return std::unexpected(std::string("libvips gave an unexpected pixel layout"));
        KALEMO_TRY_VOID(copy_pixels(image, px.image));
        return px;
    } catch (const vips::VError& e) {
        return std::unexpected(vips_failure(e));
    }
}

// EXIF's block is "Exif\0\0" and a TIFF structure, and a TIFF file is one:
// the file is read in behind the six bytes, one copy and no more.
ExifInfo read_tiff_exif(const PhotoFile& file) {
    std::vector<unsigned char> block = {'E', 'x', 'i', 'f', 0, 0};
    if (!file.append(block, 0)) return {};
    return exif_info_from_jpeg_or_block(block);
}

}  // namespace

void ensure_image_library() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (vips_init("kalemo-folio") != 0) return;
        // Loaders marked untrusted (ImageMagick and the like) parse far more
        // than photos; they stay off.
        vips_block_untrusted_set(TRUE);
        // Each image is decoded by one worker; the operation cache would only
        // keep decoded images alive after their request ended.
        vips_cache_set_max(0);
        vips_concurrency_set(1);
    });
}

MemoryBudget& decode_budget() {
    // Large enough for every core to decode a camera photo at full size,
    // small enough to keep a burst of 12000-pixel export images in bounds.
    static MemoryBudget budget(640ull << 20);
    return budget;
}

std::expected<DecodedPhoto, std::string> decode_photo(const std::string& path, std::uint32_t fit,
                                                      MemoryBudget& budget) {
    const std::string ext = lower_extension(path);
    if (ext == "heic" || ext == "heif") return std::unexpected(std::string(heic_refused));
    const auto format = format_of_extension(ext);
    if (!format)
        return std::unexpected(ext.empty() ? std::string("Tên file không cho biết định dạng ảnh")
                                           : fmt::format("Định dạng ảnh chưa hỗ trợ: .{}", ext));
    ensure_image_library();

    KALEMO_TRY(file, PhotoFile::open(path));
    // The start of the file tells the format and, for a JPEG, its size; the
    // rest is read once the budget holds room for it.
    KALEMO_TRY(bytes, file.read(0, std::min<std::uint64_t>(file.size, header_bytes)));
    const Sniffed sniffed = sniff(bytes, bytes.size() == file.size, file);
    if (sniffed == Sniffed::heif) return std::unexpected(std::string(heic_refused));
    if (!matches(sniffed, *format))
        return std::unexpected(
            fmt::format(fmt::runtime(bytes.empty() ? "Không phải file {}: file rỗng" : "Không phải file {}"),
                        format_name(*format)));

    std::optional<ExifInfo> exif;
    std::optional<Pixels> pixels;
    MemoryBudget::Lease lease;
    if (*format == Format::jpeg) {
        // The room a JPEG of this frame takes, or a refusal when it is too large.
        auto room = [&](const JpegFrame& frame) -> std::expected<std::uint64_t, std::string> {
            if (rgb_bytes({frame.width, frame.height}) > decode_limit_bytes)
                return std::unexpected(too_large(frame.width, frame.height));
            const Size full{frame.width, frame.height};
            const tjscalingfactor f = scale_for(int(full.width), int(full.height), fit);
            const Size decoded{std::uint32_t(TJSCALED(int(full.width), f)),
                               std::uint32_t(TJSCALED(int(full.height), f))};
            return peak_bytes({file.size, 0, decoded, full, fit});
        };
        auto frame = jpeg_frame(bytes);
        const bool cmyk = frame && frame->components == 4;  // libvips reads it from the file
        if (!cmyk) {
            if (frame) {
                KALEMO_TRY(need, room(*frame));
                lease = budget.acquire(need);
            } else {
                lease = budget.acquire(file.size);
            }
            KALEMO_TRY_VOID(file.append(bytes, bytes.size()));
            // Metadata segments of over a MiB hid the frame header: the room is
            // taken again now that the pixels can be counted.
            if (!frame && (frame = jpeg_frame(bytes))) {
                KALEMO_TRY(need, room(*frame));
                lease.release();
                lease = budget.acquire(need);
            }
            exif = exif_info_from_jpeg_or_block(bytes);
            KALEMO_TRY(fast, decode_jpeg(bytes, fit));
            pixels = std::move(fast);
            if (pixels) pixels->icc = jpeg_icc_profile(bytes);
        }
    }
    bytes.clear();
    bytes.shrink_to_fit();
    if (!pixels) {
        lease.release();
        KALEMO_TRY(slow, decode_with_vips(file, *format, exif, fit, budget, lease));
        pixels = std::move(slow);
    }
    if (!exif && *format == Format::tiff) exif = read_tiff_exif(file);
    // Photos are drawn and printed as sRGB: a photo in another space (Adobe RGB, a phone's
    // Display P3) is converted from its profile now; an untagged one is sRGB already.
    convert_to_srgb(pixels->image.pixels, 3, pixels->icc);

    DecodedPhoto photo;
    photo.exif = exif.value_or(ExifInfo{});
    const std::uint16_t o = photo.exif.orientation;
    photo.upright =
        swaps_axes(o) ? Size{pixels->full_height, pixels->full_width} : Size{pixels->full_width, pixels->full_height};
    photo.image = orient(std::move(pixels->image), o);
    photo.lease = std::move(lease);
    return photo;
}

std::expected<std::vector<unsigned char>, std::string> fitted_jpeg(DecodedPhoto& photo, std::uint32_t n, int quality) {
    RgbImage sized = resample_area(photo.image, fit_inside(photo.upright.width, photo.upright.height, n));
    photo.image = {};
    return encode_jpeg(sized, quality);
}

std::expected<std::string, std::string> fitted_data_uri(DecodedPhoto& photo, std::uint32_t n, int quality) {
    KALEMO_TRY(jpeg, fitted_jpeg(photo, n, quality));
    return data_uri("image/jpeg", jpeg);
}

std::expected<RgbImage, std::string> load_oriented_image(const std::string& path) {
    KALEMO_TRY(photo, decode_photo(path));
    return std::move(photo.image);
}

}  // namespace kalemo::import
