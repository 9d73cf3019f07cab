// Photos tagged with a colour profile other than sRGB come out in sRGB, as a colour-managed
// conversion of the same file gives them; untagged and sRGB photos keep their pixels.

#include <gtest/gtest.h>
#include <vips/vips8>

#include <filesystem>
#include <string>
#include <vector>

#include "import/decode.hpp"
#include "import/images.hpp"
#include "import/test_photos.hpp"
#include "lib/encoding.hpp"
#include "support/colour_profiles.hpp"

namespace kalemo::import {
namespace {

namespace fs = std::filesystem;
using namespace kalemo::import::testing;
using kalemo::testing::profile_of;
using kalemo::testing::Space;

// Flat patches of the colours within both spaces (at their edges both clip alike), where a
// wider space's numbers differ most from sRGB's.
RgbImage colour_chart() {
    constexpr std::uint32_t patch = 16, across = 8;
    RgbImage chart{patch * across, patch * across,
                   std::vector<std::uint8_t>(std::size_t{patch * across} * patch * across * 3)};
    for (std::uint32_t y = 0; y < chart.height; ++y)
        for (std::uint32_t x = 0; x < chart.width; ++x) {
            const std::uint32_t k = (y / patch * across + x / patch) % 27;
            std::uint8_t* p = &chart.pixels[(std::size_t{y} * chart.width + x) * 3];
            p[0] = static_cast<std::uint8_t>(k % 3 * 80 + 30);
            p[1] = static_cast<std::uint8_t>(k / 3 % 3 * 80 + 30);
            p[2] = static_cast<std::uint8_t>(k / 9 * 80 + 30);
        }
    return chart;
}

vips::VImage rgb_image(const RgbImage& image) {
    return vips::VImage::new_from_memory(const_cast<std::uint8_t*>(image.pixels.data()), image.pixels.size(),
                                         int(image.width), int(image.height), 3, VIPS_FORMAT_UCHAR)
        .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

RgbImage pixels_of(vips::VImage image) {
    image = image.extract_band(0, vips::VImage::option()->set("n", 3)).cast(VIPS_FORMAT_UCHAR);
    size_t size = 0;
    void* bytes = image.write_to_memory(&size);
    RgbImage out{
        std::uint32_t(image.width()), std::uint32_t(image.height()),
        std::vector<std::uint8_t>(static_cast<std::uint8_t*>(bytes), static_cast<std::uint8_t*>(bytes) + size)};
    g_free(bytes);
    return out;
}

// The mean CIEDE2000 difference of two sRGB pictures of one size.
double mean_delta_e(const RgbImage& a, const RgbImage& b) {
    const auto lab = [](const RgbImage& image) { return rgb_image(image).colourspace(VIPS_INTERPRETATION_LAB); };
    return lab(a).dE00(lab(b)).avg();
}

RgbImage data_uri_pixels(const std::string& uri) {
    const auto bytes = base64_decode(std::string_view(uri).substr(uri.find(',') + 1)).value();
    return pixels_of(vips::VImage::new_from_buffer(bytes.data(), bytes.size(), ""));
}

// The profile as a JPEG's APP2 segment carries it: one piece of one.
std::string icc_segment(const std::vector<unsigned char>& icc) {
    std::string payload("ICC_PROFILE\0\1\1", 14);
    payload.append(icc.begin(), icc.end());
    return payload;
}

std::vector<unsigned char> tagged_png(const RgbImage& image, const std::vector<unsigned char>& icc) {
    vips::VImage v = rgb_image(image);
    v.set(VIPS_META_ICC_NAME, nullptr, const_cast<unsigned char*>(icc.data()), icc.size());
    void* buf = nullptr;
    size_t size = 0;
    v.write_to_buffer(".png", &buf, &size);
    std::vector<unsigned char> out(static_cast<unsigned char*>(buf), static_cast<unsigned char*>(buf) + size);
    g_free(buf);
    return out;
}

TEST(Colour, TaggedPhotosComeOutInSrgbAsAColourManagedConversionGivesThem) {
    ensure_image_library();
    const fs::path dir = fresh_dir("colour");
    const RgbImage chart = colour_chart();
    enum class Way { decode, display, export_image };
    struct Case {
        const char* name;
        std::optional<Space> space;  // none: untagged
        bool png;
        Way way;
        bool wide;  // the file's numbers read as sRGB lie far from its colours
    };
    const Case cases[] = {
        {"adobe.jpg", Space::adobe_rgb, false, Way::decode, true},
        {"p3.jpg", Space::display_p3, false, Way::decode, true},
        {"adobe-display.jpg", Space::adobe_rgb, false, Way::display, true},
        {"p3-export.jpg", Space::display_p3, false, Way::export_image, true},
        {"adobe.png", Space::adobe_rgb, true, Way::decode, true},
        {"srgb.jpg", Space::srgb, false, Way::decode, false},
        {"untagged.jpg", std::nullopt, false, Way::decode, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / c.name;
        const std::vector<unsigned char> icc = c.space ? profile_of(*c.space) : std::vector<unsigned char>{};
        std::vector<unsigned char> bytes = jpeg_with_exif(chart, {}, 100);
        if (c.png)
            bytes = tagged_png(chart, icc);
        else if (c.space)
            bytes = with_leading_segment(bytes, 0xe2, icc_segment(icc));
        write_bytes(path, bytes);

        // The file's own numbers, and what a colour-managed reader makes of them.
        const vips::VImage file = vips::VImage::new_from_file(path.c_str());
        const RgbImage raw = pixels_of(file);
        const RgbImage reference =
            c.space ? pixels_of(file.icc_transform("srgb", vips::VImage::option()->set("embedded", true))) : raw;
        EXPECT_EQ(mean_delta_e(raw, reference) > 2, c.wide);

        RgbImage got;
        if (c.way == Way::decode) {
            got = load_oriented_image(path.string()).value();
        } else {
            const auto uri =
                c.way == Way::display ? get_display_image(path.string()) : get_export_image(path.string(), 512);
            ASSERT_TRUE(uri) << uri.error();
            got = data_uri_pixels(*uri);
        }
        // Display and export images are fitted to their size: the reference is scaled alike.
        const RgbImage sized = got.width == reference.width
                                   ? reference
                                   : pixels_of(rgb_image(reference).resize(double(got.width) / reference.width));
        ASSERT_EQ(got.height, sized.height);
        EXPECT_LT(mean_delta_e(got, sized), c.way == Way::decode ? 0.5 : 2.0);
        // A photo in sRGB, tagged or not, keeps the numbers it has.
        if (!c.wide && c.way == Way::decode) {
            EXPECT_TRUE(got.pixels == raw.pixels);
        }
    }
}

}  // namespace
}  // namespace kalemo::import
