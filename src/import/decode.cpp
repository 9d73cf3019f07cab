#include "import/decode.hpp"

#include <turbojpeg.h>
#include <vips/vips8>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>

#include <fmt/format.h>

#include "import/jpeg_uri.hpp"
#include "import/jpeg_warnings.hpp"
#include "lib/files.hpp"

namespace kalemo::import {

namespace {

enum class Format { jpeg, png, tiff, webp, gif };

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

// libvips recognises content by its bytes; the loader it would pick tells the
// format. Only the loaders on this list may ever decode a photo.
Sniffed sniff(std::span<const unsigned char> bytes) {
    const char* loader = bytes.empty() ? nullptr : vips_foreign_find_load_buffer(bytes.data(), bytes.size());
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
    return fmt::format("Image too large: {} × {} needs more than 512 MiB to decode", w, h);
}

// The bytes an output of fit × fit and its intermediate rows take, roughly.
std::uint64_t fit_bytes(std::uint32_t fit) { return fit ? static_cast<std::uint64_t>(fit) * fit * 3 : 0; }

bool contains(std::string_view text, std::string_view lower_needle) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.find(lower_needle) != std::string::npos;
}

// The decoder goes on after a warning; only some leave the pixels whole.
// Camera files often carry stray bytes between two header segments or before
// the end marker. Bytes before a restart marker are something else: the
// entropy data lost its place and the rows after it are garbage.
bool harmless_jpeg_warning(std::string_view message) {
    if (contains(message, "unknown jfif revision") || contains(message, "thumbnail image size does not match")) return true;
    static constexpr std::string_view extraneous = "extraneous bytes before marker 0x";
    if (!contains(message, extraneous)) return false;
    std::string lower(message);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::string marker = lower.substr(lower.find(extraneous) + extraneous.size(), 2);
    return !(marker.size() == 2 && marker[0] == 'd' && marker[1] >= '0' && marker[1] <= '7');
}

struct TjHandle {
    tjhandle handle = nullptr;
    ~TjHandle() { if (handle) tjDestroy(handle); }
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
        if (TJSCALED(width, f) >= static_cast<int>(target.width) && TJSCALED(height, f) >= static_cast<int>(target.height)) {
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
    MemoryBudget::Lease lease;
};

// nothing: the JPEG is CMYK and needs libvips.
std::expected<std::optional<Pixels>, std::string> decode_jpeg(std::span<const unsigned char> bytes, std::uint32_t fit) {
    tjhandle tj = decompressor();
    if (!tj) return std::unexpected(std::string(tjGetErrorStr2(nullptr)));
    int width = 0, height = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(tj, bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height, &subsamp,
                            &colorspace) != 0 &&
        // A warning (stray bytes in the header) still gives the header; the decode judges it.
        (tjGetErrorCode(tj) != TJERR_WARNING || width <= 0 || height <= 0)) {
        std::string message = tjGetErrorStr2(tj);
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
    px.lease = decode_budget().acquire(static_cast<std::uint64_t>(sw) * sh * 3 + fit_bytes(fit));
    px.image = {static_cast<std::uint32_t>(sw), static_cast<std::uint32_t>(sh),
                std::vector<std::uint8_t>(static_cast<std::size_t>(sw) * sh * 3)};
    if (tjDecompress2(tj, bytes.data(), static_cast<unsigned long>(bytes.size()), px.image.pixels.data(), sw, 0, sh,
                      TJPF_RGB, 0) != 0) {
        std::string message = tjGetErrorStr2(tj);
        const bool fatal = tjGetErrorCode(tj) != TJERR_WARNING;
        drop_decompressor();
        if (fatal) return std::unexpected(message);
        // TurboJPEG tells one warning; a harmless one can stand for several.
        for (const std::string& warning : jpeg_warnings(bytes)) {
            if (contains(warning, "premature end of jpeg file")) return std::unexpected(warning);
            if (!harmless_jpeg_warning(warning))
                return std::unexpected(fmt::format("The photo's JPEG data is damaged ({})", warning));
        }
    }
    return std::optional<Pixels>(std::move(px));
}

std::string vips_failure(const vips::VError& e) {
    std::string text = e.what();
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    vips_error_clear();
    return text.empty() ? "libvips could not decode the image" : text;
}

std::expected<Pixels, std::string> decode_with_vips(std::span<const unsigned char> bytes, std::optional<ExifInfo>& exif,
                                                    std::uint32_t fit) {
    try {
        auto options = vips::VImage::option()->set("fail_on", VIPS_FAIL_ON_TRUNCATED)->set("access", VIPS_ACCESS_SEQUENTIAL);
        vips::VImage image = vips::VImage::new_from_buffer(bytes.data(), bytes.size(), "", options);
        const std::uint64_t need = static_cast<std::uint64_t>(image.width()) * image.height() * image.bands() *
                                   vips_format_sizeof(image.format());
        if (need > decode_limit_bytes) return std::unexpected(too_large(image.width(), image.height()));

        if (image.get_typeof("exif-data") != 0) {
            size_t length = 0;
            const void* blob = image.get_blob("exif-data", &length);
            exif = exif_info_from_jpeg_or_block({static_cast<const unsigned char*>(blob), length});
        }
        Pixels px;
        px.full_width = static_cast<std::uint32_t>(image.width());
        px.full_height = static_cast<std::uint32_t>(image.height());
        px.lease = decode_budget().acquire(need + static_cast<std::uint64_t>(image.width()) * image.height() * 3 +
                                           fit_bytes(fit));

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

        size_t size = 0;
        void* memory = image.write_to_memory(&size);
        px.image.width = static_cast<std::uint32_t>(image.width());
        px.image.height = static_cast<std::uint32_t>(image.height());
        auto* data = static_cast<std::uint8_t*>(memory);
        px.image.pixels.assign(data, data + size);
        g_free(memory);
        if (px.image.pixels.size() != static_cast<std::size_t>(px.image.width) * px.image.height * 3)
            return std::unexpected(std::string("libvips gave an unexpected pixel layout"));
        return px;
    } catch (const vips::VError& e) {
        return std::unexpected(vips_failure(e));
    }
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

std::string lower_extension(std::string_view path) {
    std::string ext = std::filesystem::path(path).filename().extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

std::expected<DecodedPhoto, std::string> decode_photo(const std::string& path, std::uint32_t fit) {
    const std::string ext = lower_extension(path);
    if (ext == "heic" || ext == "heif") return std::unexpected(std::string(heic_refused));
    const auto format = format_of_extension(ext);
    if (!format)
        return std::unexpected(ext.empty() ? std::string("The image format could not be determined from the file name")
                                           : fmt::format("Unsupported image format: .{}", ext));
    ensure_image_library();

    auto bytes = read_file_bytes(path);
    if (!bytes) return std::unexpected(bytes.error());
    const Sniffed sniffed = sniff(*bytes);
    if (sniffed == Sniffed::heif) return std::unexpected(std::string(heic_refused));
    if (!matches(sniffed, *format))
        return std::unexpected(fmt::format(fmt::runtime(bytes->empty() ? "Not a {} file: the file is empty" : "Not a {} file"),
                                           format_name(*format)));

    std::optional<ExifInfo> exif;
    std::optional<Pixels> pixels;
    if (*format == Format::jpeg) {
        exif = exif_info_from_jpeg_or_block(*bytes);
        auto fast = decode_jpeg(*bytes, fit);
        if (!fast) return std::unexpected(fast.error());
        pixels = std::move(*fast);
    }
    if (!pixels) {
        auto slow = decode_with_vips(*bytes, exif, fit);
        if (!slow) return std::unexpected(slow.error());
        pixels = std::move(*slow);
    }
    if (!exif && *format == Format::tiff) exif = exif_info_from_tiff(*bytes);
    bytes->clear();
    bytes->shrink_to_fit();

    DecodedPhoto photo;
    photo.exif = exif.value_or(ExifInfo{});
    const std::uint16_t o = photo.exif.orientation;
    photo.upright = swaps_axes(o) ? Size{pixels->full_height, pixels->full_width}
                                  : Size{pixels->full_width, pixels->full_height};
    photo.image = orient(std::move(pixels->image), o);
    photo.lease = std::move(pixels->lease);
    return photo;
}

std::expected<std::string, std::string> fitted_data_uri(DecodedPhoto& photo, std::uint32_t n, int quality) {
    RgbImage sized = resample_area(photo.image, fit_inside(photo.upright.width, photo.upright.height, n));
    photo.image = {};
    return sized_jpeg_data_uri(sized, quality);
}

std::expected<RgbImage, std::string> load_oriented_image(const std::string& path) {
    auto photo = decode_photo(path);
    if (!photo) return std::unexpected(photo.error());
    return std::move(photo->image);
}

}  // namespace kalemo::import
