/*
 * Turns rows of 8-bit pixels into JPEG bytes through TurboJPEG or PNG bytes through libpng, with
 * failures returned as strings. Both encoders run check_size first, and the later casts to int and
 * the row arithmetic rely on the limits it sets. The JPEG side also reads and patches the JFIF
 * header at fixed offsets, which is allowed only after has_jfif_header has accepted the bytes. The
 * PNG side gathers output and error text in a PngState owned by the caller of the setjmp frame.
 */
#include "lib/image_encode.hpp"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <climits>

#include "lib/colour_profile.hpp"
#include "lib/try.hpp"

namespace kalemo {

namespace {

std::size_t bytes_per_pixel(PixelFormat format) { return format == PixelFormat::rgb ? 3 : 4; }

// Both encoders take the sizes as int and index rows with them.
std::expected<void, std::string> check_size(const PixelRows& image) {
    // Ruling out zero here keeps `row` from being 0 as a divisor and `height - 1` from wrapping
    // below.
    if (image.width == 0 || image.height == 0) return std::unexpected(std::string("Cannot encode an empty image"));
    const std::uint64_t row = image.width * bytes_per_pixel(image.format);
    // The width limit leaves room for four bytes a pixel, so a packed row's length still fits an
    // int.
    if (image.width > INT_MAX / 4 || image.height > INT_MAX) return std::unexpected(std::string("Invalid image size"));
    if (image.stride == 0) {
        // Packed rows must fill the buffer exactly. Dividing avoids a height * row product that
        // could overflow: 10 RGB pixels by 2 rows need 60 bytes, 59 gives a quotient of 1 and 61
        // leaves a remainder.
        if (image.bytes.size() / row != image.height || image.bytes.size() % row != 0)
            return std::unexpected(std::string("Invalid image size"));
        return {};
    }
    // Rows with a gap: the last one needs only its own pixels.
    if (image.stride < row || image.stride > INT_MAX || image.bytes.size() < row ||
        (image.bytes.size() - row) / image.stride < image.height - 1)
        return std::unexpected(std::string("Invalid image size"));
    // For 10 RGB pixels, 3 rows and stride 32, 94 bytes pass since (94 - 30) / 32 = 2, while 93
    // give 1 and fail. Spare bytes after the last row are accepted here.
    return {};
}

// A stride of 0 means the rows are packed without a gap.
std::uint64_t row_stride(const PixelRows& image) {
    return image.stride ? image.stride : image.width * bytes_per_pixel(image.format);
}

// JFIF APP0 as libjpeg writes it first: FF D8, FF E0, length, "JFIF\0", version (2 bytes),
// unit, X density, Y density (2 bytes each, big-endian).
constexpr std::size_t jfif_unit_at = 13;
// Offsets 4 and 5 hold the segment length, which has_jfif_header leaves out of the comparison.
constexpr unsigned char jfif_start[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 'J', 'F', 'I', 'F', 0};

bool has_jfif_header(std::span<const std::uint8_t> jpeg) {
    // 18 bytes reach through both densities, so callers may index up to offset 17 once this
    // function returns true.
    if (jpeg.size() < jfif_unit_at + 5) return false;
    for (std::size_t i = 0; i < sizeof jfif_start; ++i)
        if (i != 4 && i != 5 && jpeg[i] != jfif_start[i]) return false;
    return true;
}

// Overwrites the unit and both densities in place, so the length stays the same; without a JFIF
// header the bytes are left alone. 300 dpi is 0x012C, stored as 01 2C twice.
void set_jfif_dpi(std::vector<std::uint8_t>& jpeg, std::uint16_t dpi) {
    if (!has_jfif_header(jpeg)) return;
    jpeg[jfif_unit_at] = 1;  // dots per inch
    for (std::size_t at : {jfif_unit_at + 1, jfif_unit_at + 3}) {
        jpeg[at] = static_cast<std::uint8_t>(dpi >> 8);
        jpeg[at + 1] = static_cast<std::uint8_t>(dpi & 0xFF);
    }
}

void put_u16(std::vector<std::uint8_t>& out, std::size_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

// APP1 with EXIF's colour space tag (ColorSpace = 1, sRGB) in an EXIF IFD that IFD0 points to,
// big-endian: the TIFF header, IFD0 at 8 (one entry, no next), the EXIF IFD at 26 (the same).
constexpr std::uint8_t exif_srgb[] = {
    0xFF, 0xE1, 0,    52,   'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8,  // header
    0,    1,    0x87, 0x69, 0,   4,   0,   0,   0, 1, 0,   0,   0, 26, 0, 0, 0, 0,  // IFD0
    0,    1,    0xA0, 0x01, 0,   3,   0,   0,   0, 1, 0,   1,   0, 0,  0, 0, 0, 0,  // EXIF IFD
};

// APP2 segments carrying an ICC profile: "ICC_PROFILE\0", the segment's number from 1 and
// their count, then its share of the profile.
void put_icc_segments(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> icc) {
    static constexpr char tag[] = "ICC_PROFILE";
    // A segment's length field holds at most 65535 and counts its own two bytes. The tag with its
    // final zero takes 12 and the two counters 2, which leaves 65519 for the profile.
    constexpr std::size_t header = sizeof tag + 2, per_segment = 65533 - header;
    // Rounds up: 65520 bytes make two segments, the second carrying one byte. An empty profile
    // writes nothing.
    const std::size_t count = (icc.size() + per_segment - 1) / per_segment;
    for (std::size_t i = 0; i < count; ++i) {
        const auto share = icc.subspan(i * per_segment, std::min(per_segment, icc.size() - i * per_segment));
        out.push_back(0xFF);
        out.push_back(0xE2);
        put_u16(out, 2 + header + share.size());
        out.insert(out.end(), tag, tag + sizeof tag);
        out.push_back(static_cast<std::uint8_t>(i + 1));
        out.push_back(static_cast<std::uint8_t>(count));
        out.insert(out.end(), share.begin(), share.end());
    }
}

// One compressor a thread: creating it costs more than encoding a thumbnail.
struct TjCompressor {
    // Null when creation fails, which encode_jpeg tests before use.
    tjhandle handle = tjInitCompress();
    TjCompressor() = default;
    TjCompressor(const TjCompressor&) = delete;
    TjCompressor& operator=(const TjCompressor&) = delete;
    ~TjCompressor() {
        if (handle) tjDestroy(handle);
    }
};

// Handed to libpng as both its write and its error pointer. It must outlive png_encode's frame,
// because its members have destructors.
struct PngState {
    std::vector<std::uint8_t> out;
    std::string error;
};

void png_append(png_structp png, png_bytep data, png_size_t length) {
    auto* state = static_cast<PngState*>(png_get_io_ptr(png));
    state->out.insert(state->out.end(), data, data + length);
}

// libpng requires that an error handler never return, so this stores the message and jumps to the
// setjmp in png_encode.
void png_fail(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngState*>(png_get_error_ptr(png));
    state->error = message ? message : "libpng error";
    png_longjmp(png, 1);
}

void png_warn(png_structp, png_const_charp) {}

// libpng reports errors by longjmp, so nothing with a destructor may live
// between setjmp and the end of the encode.
int png_filter_flags(PngFilter filter) {
    switch (filter) {
        case PngFilter::none: return PNG_FILTER_NONE;
        case PngFilter::sub: return PNG_FILTER_SUB;
        case PngFilter::up: return PNG_FILTER_UP;
        case PngFilter::paeth: return PNG_FILTER_PAETH;
        case PngFilter::adaptive: break;
    }
    // Reached for adaptive: with all filters allowed, libpng chooses one for each row.
    return PNG_ALL_FILTERS;
}

bool png_encode(PngState& state, const PixelRows& image, const PngOptions& options) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, png_fail, png_warn);
    if (!png) {
        state.error = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        state.error = "out of memory";
        return false;
    }
    // png_fail lands here with a nonzero value. `png` and `info` were set before setjmp and are
    // not changed until the final destroy, so both are still valid to free.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    const auto w = static_cast<std::uint32_t>(image.width), h = static_cast<std::uint32_t>(image.height);
    const std::size_t stride = row_stride(image);
    png_set_write_fn(png, &state, png_append, nullptr);
    png_set_compression_level(png, options.level);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, png_filter_flags(options.filter));
    png_set_IHDR(png, info, w, h, 8, image.format == PixelFormat::rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Only a row's own pixels are read, so the last row needs no gap bytes after it.
    for (std::uint32_t r = 0; r < h; ++r) png_write_row(png, const_cast<png_bytep>(image.bytes.data() + r * stride));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg(const PixelRows& image, int quality,
                                                                  std::uint16_t dpi, Chroma chroma) {
    KALEMO_TRY_VOID(check_size(image));
    thread_local TjCompressor tj;
    if (!tj.handle) return std::unexpected(std::string(tjGetErrorStr2(nullptr)));
    // A null buffer makes TurboJPEG allocate the output, which must go back through tjFree on
    // success and failure alike.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // JPEG stores no alpha, so the fourth byte is skipped rather than blended.
    const int pixel_format = image.format == PixelFormat::rgb ? TJPF_RGB : TJPF_RGBX;
    if (tjCompress2(tj.handle, image.bytes.data(), static_cast<int>(image.width), static_cast<int>(row_stride(image)),
                    static_cast<int>(image.height), pixel_format, &out, &size,
                    chroma == Chroma::full ? TJSAMP_444 : TJSAMP_420, quality, 0) != 0) {
        std::string message = tjGetErrorStr2(tj.handle);
        tjFree(out);
        return std::unexpected(message);
    }
    std::vector<std::uint8_t> bytes(out, out + size);
    tjFree(out);
    // A dpi of 0 keeps the density the encoder wrote.
    if (dpi) set_jfif_dpi(bytes, dpi);
    return bytes;
}

// Built once, on the first call; the returned span stays valid because the vector is static.
std::span<const std::uint8_t> srgb_tag_segments() {
    static const std::vector<std::uint8_t> segments = [] {
        std::vector<std::uint8_t> out(std::begin(exif_srgb), std::end(exif_srgb));
        put_icc_segments(out, srgb_profile());
        return out;
    }();
    return segments;
}

std::optional<std::size_t> jfif_header_end(std::span<const std::uint8_t> jpeg) {
    if (!has_jfif_header(jpeg)) return std::nullopt;
    // The length counts from offset 4, so a length of 16 ends the header at 20, where the next
    // segment starts.
    const std::size_t end = 4 + (std::size_t{jpeg[4]} << 8 | jpeg[5]);
    if (end > jpeg.size()) return std::nullopt;
    return end;
}

// Reports the X density only, and only for unit 1; densities per centimetre or bare aspect ratios
// give nothing.
std::optional<std::uint16_t> jfif_dpi(std::span<const std::uint8_t> jpeg) {
    if (!has_jfif_header(jpeg) || jpeg[jfif_unit_at] != 1) return std::nullopt;
    return static_cast<std::uint16_t>(jpeg[jfif_unit_at + 1] << 8 | jpeg[jfif_unit_at + 2]);
}

std::expected<std::vector<std::uint8_t>, std::string> encode_png(const PixelRows& image, const PngOptions& options) {
    KALEMO_TRY_VOID(check_size(image));
    if (options.level < 0 || options.level > 9) return std::unexpected(std::string("Invalid compression level"));
    PngState state;
    if (!png_encode(state, image, options)) return std::unexpected(state.error);
    // A member is not moved implicitly on return, so without std::move the whole image would be
    // copied.
    return std::move(state.out);
}

}  // namespace kalemo
