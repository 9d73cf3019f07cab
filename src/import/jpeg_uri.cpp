#include "import/jpeg_uri.hpp"

#include <turbojpeg.h>

#include "lib/encoding.hpp"

namespace kalemo::import {

namespace {

struct TjCompressor {
    tjhandle handle;
    TjCompressor() : handle(tjInitCompress()) {}
    ~TjCompressor() {
        if (handle) tjDestroy(handle);
    }
};

}  // namespace

std::expected<std::vector<unsigned char>, std::string> encode_jpeg(const RgbImage& image, int quality) {
    thread_local TjCompressor tj;
    if (!tj.handle) return std::unexpected(std::string(tjGetErrorStr2(nullptr)));
    if (image.width == 0 || image.height == 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 3)
        return std::unexpected(std::string("Cannot encode an empty image"));
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (tjCompress2(tj.handle, image.pixels.data(), static_cast<int>(image.width), 0, static_cast<int>(image.height),
                    TJPF_RGB, &out, &size, TJSAMP_420, quality, 0) != 0) {
        std::string message = tjGetErrorStr2(tj.handle);
        tjFree(out);
        return std::unexpected(message);
    }
    std::vector<unsigned char> bytes(out, out + size);
    tjFree(out);
    return bytes;
}

std::expected<std::string, std::string> sized_jpeg_data_uri(const RgbImage& image, int quality) {
    auto jpeg = encode_jpeg(image, quality);
    if (!jpeg) return std::unexpected(jpeg.error());
    return data_uri("image/jpeg", *jpeg);
}

std::expected<std::string, std::string> jpeg_data_uri(const RgbImage& image, std::uint32_t n, int quality) {
    return sized_jpeg_data_uri(resample_area(image, fit_inside(image.width, image.height, n)), quality);
}

}  // namespace kalemo::import
