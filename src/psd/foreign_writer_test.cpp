// Documents written by an independent writer (ImageMagick, installed by scripts/install-deps.sh).
// It is called by its Debian name: a bare `convert` may be another program.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "lib/files.hpp"
#include "psd/layer_tree.hpp"
#include "psd/render.hpp"
#include "psd/test_dir.hpp"

namespace kalemo::psd {
namespace {

namespace fs = std::filesystem;

TEST(ForeignWriter, ImageMagickLayeredDocument) {
    const fs::path dir = testing::fresh_test_dir();
    const fs::path psd = dir / "magick.psd";
    // A light 20 × 10 background (not grey, so the file is RGB), a red 8 × 4 layer at (2, 3), a half-transparent blue 6
    // × 6 layer at (10, 1).
    const std::string command =
        "convert-im6.q16 -size 20x10 xc:'#f0e0d0' \\( -size 8x4 xc:red -repage +2+3 \\) "
        "\\( -size 6x6 xc:'rgba(0,0,255,0.5)' -repage +10+1 \\) -depth 8 '" +
        psd.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    auto bytes = read_file_bytes(psd);
    ASSERT_TRUE(bytes);
    auto doc = parse_psd(Bytes(*bytes));
    ASSERT_TRUE(doc) << doc.error();
    EXPECT_EQ(doc->width, 20u);
    EXPECT_EQ(doc->height, 10u);
    ASSERT_GE(doc->layers.size(), 2u);
    const PsdLayer& red = doc->layers[doc->layers.size() - 2];
    EXPECT_EQ(red.left, 2);
    EXPECT_EQ(red.top, 3);
    EXPECT_EQ(red.right, 10);
    EXPECT_EQ(red.bottom, 7);

    // The layers composited give red at (3, 4) and half-transparent blue at (12, 3).
    PsdDoc layers_only = *doc;
    layers_only.merged_data_offset = bytes->size();  // force the layer path
    auto image = render_psd(layers_only, 480);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->w, 20u);
    auto at = [&](int x, int y) {
        return std::vector<int>(image->rgba.begin() + (y * 20 + x) * 4, image->rgba.begin() + (y * 20 + x) * 4 + 4);
    };
    EXPECT_EQ(at(3, 4), (std::vector<int>{255, 0, 0, 255}));
    // ImageMagick stores the first image as the merged one only, so the layers
    // alone leave the blue half-transparent there.
    const auto blue = at(12, 3);
    EXPECT_EQ(blue[0], 0);
    EXPECT_EQ(blue[2], 255);
    EXPECT_NEAR(blue[3], 128, 1);
    // The merged image agrees with our compositing.
    auto merged = render_psd(*doc, 480);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->w, 20u);
    EXPECT_EQ(std::vector<int>(merged->rgba.begin() + (4 * 20 + 3) * 4, merged->rgba.begin() + (4 * 20 + 3) * 4 + 3),
              (std::vector<int>{255, 0, 0}));
}

// ImageMagick writes a grey layer of an RGB document as channel 0 and transparency alone.
TEST(ForeignWriter, ImageMagickGreyLayerInAnRgbDocument) {
    const fs::path dir = testing::fresh_test_dir();
    const fs::path psd = dir / "grey.psd";
    const std::string command =
        "convert-im6.q16 -size 20x10 xc:'#f0e0d0' \\( -size 8x4 xc:'gray(50%)' -alpha set -channel A -evaluate set 80% "
        "+channel -repage +2+3 \\) -depth 8 '" +
        psd.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    auto bytes = read_file_bytes(psd);
    ASSERT_TRUE(bytes);
    auto doc = parse_psd(Bytes(*bytes));
    ASSERT_TRUE(doc) << doc.error();
    ASSERT_FALSE(doc->is_grey);
    PsdDoc layers_only = *doc;
    layers_only.merged_data_offset = bytes->size();  // force the layer path
    auto image = render_psd(layers_only, 480);
    ASSERT_TRUE(image);
    const std::uint8_t* px = image->rgba.data() + (4 * 20 + 3) * 4;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(px[k], 128, 1) << "channel " << k;
    EXPECT_NEAR(px[3], 204, 1);
}

}  // namespace
}  // namespace kalemo::psd
