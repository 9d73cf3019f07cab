/*
 * Turns tightly packed 8-bit RGBA pixels into PNG or JPEG bytes held in memory. Both PNG overloads
 * share one path: the size is checked, then libpng hands its output to a callback that gathers it
 * in a state object owned by the caller. A libpng failure stores its text in that same object and
 * jumps back into the encoder, which frees the structs and returns false. JPEG goes through
 * TurboJPEG, whose own buffer is copied into a vector and then freed.
 */
#include "psd/image_encode.hpp"

#include <png.h>
#include <turbojpeg.h>

#include <climits>
#include <cstring>
#include <memory>

namespace kalemo::psd {

namespace {

struct PngState {
    std::vector<std::uint8_t> out;
    std::string error;
};

void png_append(png_structp png, png_bytep data, png_size_t length) {
    auto* state = static_cast<PngState*>(png_get_io_ptr(png));
    state->out.insert(state->out.end(), data, data + length);
}

// Must not return, since libpng doesn't expect control back after an error; the text is saved
// before the jump.
void png_fail(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngState*>(png_get_error_ptr(png));
    state->error = message ? message : "libpng error";
    png_longjmp(png, 1);
}

void png_warn(png_structp, png_const_charp) {}

// libpng reports errors by longjmp, so nothing with a destructor may live
// between setjmp and the end of the encode.
bool png_encode(PngState& state, const std::uint8_t* rgba, std::uint32_t w, std::uint32_t h) {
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
    if (setjmp(png_jmpbuf(png))) {
        // Both pointers were set before setjmp and not changed since, so their values still hold
        // after the jump.
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &state, png_append, nullptr);
    png_set_compression_level(png, 6);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Widening r first keeps the offset from wrapping in 32 bits: row 32768 of a 32768-wide image
    // starts at byte 4294967296.
    for (std::uint32_t r = 0; r < h; ++r) png_write_row(png, const_cast<png_bytep>(rgba + std::size_t(r) * w * 4));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

std::expected<std::vector<std::uint8_t>, std::string> encode_rgba(const std::uint8_t* rgba, std::uint64_t w,
                                                                  std::uint64_t h) {
    // PNG sizes end at 2^31 - 1, which also makes the casts to 32 bits below lossless.
    if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return std::unexpected(std::string("Invalid image size"));
    PngState state;
    if (!png_encode(state, rgba, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)))
        return std::unexpected(state.error);
    return std::move(state.out);
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_png(const RgbaImage& image) {
    return encode_rgba(image.rgba.data(), image.w, image.h);
}

std::expected<std::vector<std::uint8_t>, std::string> encode_png(const LayerPixels& pixels) {
    return encode_rgba(pixels.rgba.data(), pixels.w, pixels.h);
}

std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg(const RgbaImage& image, int quality) {
    // Width times 4 bytes must fit an int: at most 536870911 pixels.
    if (image.w == 0 || image.h == 0 || image.w > INT_MAX / 4 || image.h > INT_MAX)
        return std::unexpected(std::string("Invalid image size"));
    std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitCompress(), tjDestroy);
    if (!handle) return std::unexpected(std::string(tjGetErrorStr2(nullptr)));
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int sampling = quality >= 90 ? TJSAMP_444 : TJSAMP_420;
    // Pitch 0 means rows without padding; RGBX skips the fourth byte, so alpha isn't blended in.
    if (tjCompress2(handle.get(), image.rgba.data(), int(image.w), 0, int(image.h), TJPF_RGBX, &jpeg, &size, sampling,
                    quality, TJFLAG_ACCURATEDCT) != 0) {
        std::string error = tjGetErrorStr2(handle.get());
        tjFree(jpeg);
        return std::unexpected(error);
    }
    std::vector<std::uint8_t> out(jpeg, jpeg + size);
    tjFree(jpeg);
    return out;
}

}  // namespace kalemo::psd
