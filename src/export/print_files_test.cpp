/*
 * Writes JPEG and PDF print files into a fresh test folder, then checks them with outside readers:
 * TurboJPEG for pixels and sampling, libvips for metadata, qpdf for the page structure. The pixels
 * come from a red and blue spread, so a single sample tells which columns a file was cut from. The
 * JPEGs have to be written first, since the PDF is built from them on disk and removal acts on
 * parts this process has written. Further cases cover refused input, replaced parts and unreadable
 * pages.
 */
#include "export/print_files.hpp"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <turbojpeg.h>
#include <vips/vips8>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/files.hpp"
#include "lib/image_encode.hpp"
#include "support/test_dir.hpp"

namespace kalemo::exporting {
namespace {

namespace fs = std::filesystem;
using testing::fresh_test_dir;

// A spread whose left half is red and right half blue, so a half file shows which columns it holds.
std::vector<std::uint8_t> two_colour_spread(std::uint32_t w, std::uint32_t h) {
    // Widening w before the multiplication keeps the byte count from being computed in 32 bits.
    std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &rgba[(std::size_t{y} * w + x) * 4];
            // The integer half puts the extra column of an odd width on the blue side: for w =
            // 101, columns 0 to 49 are red and 50 to 100 are blue.
            const bool left = x < w / 2;
            // The strong channel is 220 or 230 and the opposite one 10, so the threshold of 180
            // used below leaves room for JPEG loss.
            p[0] = left ? 220 : 10, p[1] = 20, p[2] = left ? 10 : 230, p[3] = 255;
        }
    return rgba;
}

// The rows of rgb are packed, 3 bytes a pixel, so pixel (x, y) starts at (y * width + x) * 3.
struct Decoded {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

// Reads the header first because the output buffer is sized from its width and height. The pitch
// of 0 asks TurboJPEG for packed rows, which the index arithmetic of the tests relies on.
Decoded decode(const std::vector<unsigned char>& jpeg) {
    tjhandle tj = tjInitDecompress();
    Decoded d;
    int sub = 0, space = 0;
    tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &d.width, &d.height, &sub, &space);
    d.rgb.resize(std::size_t(d.width) * d.height * 3);
    tjDecompress2(tj, jpeg.data(), jpeg.size(), d.rgb.data(), d.width, 0, d.height, TJPF_RGB, 0);
    tjDestroy(tj);
    return d;
}

// The pixels whole, and in pieces of whole rows as the page posts them.
TEST(SpreadJpegs, WriteWholeOrHalvesWithTheExportDensity) {
    // An odd width makes the halves unequal, 50 and 51 columns, so a writer that assumed equal
    // halves would fail here.
    const std::uint32_t w = 101, h = 40;
    const auto rgba = two_colour_spread(w, h);
    const std::span<const std::uint8_t> all(rgba);
    const std::size_t row = std::size_t{w} * 4;
    // The same 40 rows come as one piece, as 16 + 24 and as 5 + 30 + 5. The files must come out
    // alike however the rows are divided.
    for (const auto& pieces :
         {std::vector{all}, std::vector{all.first(16 * row), all.subspan(16 * row)},
          std::vector{all.first(5 * row), all.subspan(5 * row, 30 * row), all.subspan(35 * row)}}) {
        SCOPED_TRACE(pieces.size());
        const fs::path dir = fresh_test_dir() / "Export_2026-12-16";
        const std::array<SpreadFile, 3> files{{{"S_01.jpg", 0, w}, {"S_01_1.jpg", 0, 50}, {"S_01_2.jpg", 50, 51}}};
        ASSERT_EQ(write_spread_jpegs(dir.string(), {pieces, w, h}, files, {95, 300}).value(), dir.string());

        struct Case {
            const char* name;
            int width;
            bool red_left, red_right;  // what the file shows a quarter in from each side
        };
        // The left file is red at both sample points and the right one blue at both; only the
        // whole spread shows one of each.
        for (const Case c : {Case{"S_01.jpg", 101, true, false}, Case{"S_01_1.jpg", 50, true, true},
                             Case{"S_01_2.jpg", 51, false, false}}) {
            SCOPED_TRACE(c.name);
            const auto bytes = read_file_bytes(dir / c.name).value();
            EXPECT_EQ(jfif_dpi(bytes), std::optional<std::uint16_t>(300));
            const Decoded d = decode(bytes);
            EXPECT_EQ(d.width, c.width);
            EXPECT_EQ(d.height, 40);
            // Samples lie in row 20 of 40, a quarter in from each side: columns 25 and 75 for
            // width 101, 12 and 37 for 50, 12 and 38 for 51. All are well away from the colour
            // edge.
            const std::uint8_t* left = &d.rgb[(std::size_t(20) * d.width + d.width / 4) * 3];
            const std::uint8_t* right = &d.rgb[(std::size_t(20) * d.width + d.width * 3 / 4) * 3];
            // Looks at the red channel where red is expected and at the blue one otherwise.
            EXPECT_GT(c.red_left ? left[0] : left[2], 180);
            EXPECT_GT(c.red_right ? right[0] : right[2], 180);
        }
        // The half files meet at the middle without overlap: the right one starts blue.
        const Decoded right = decode(read_file_bytes(dir / "S_01_2.jpg").value());
        // Column 2 of this file is column 52 of the spread. Had the cut begun at 47, it would be
        // column 49, still red, with a blue value near 10.
        EXPECT_GT(right.rgb[(std::size_t(20) * right.width + 2) * 3 + 2], 180);
    }
}

// Each call breaks one rule, and the last check shows that no refused call left a.jpg behind.
TEST(SpreadJpegs, RefusesBadNamesRangesAndSizes) {
    const fs::path dir = fresh_test_dir();
    const auto rgba = two_colour_spread(8, 4);
    const std::array<SpreadFile, 1> escape{{{"../x.jpg", 0, 8}}};
    EXPECT_EQ(write_spread_jpegs(dir.string(), {{rgba}, 8, 4}, escape, {90, 300}).error(),
              "Tên file không hợp lệ: ../x.jpg");
    // Columns 4 to 8 would be needed, but the spread ends at column 7: 4 + 5 is greater than 8.
    const std::array<SpreadFile, 1> wide{{{"a.jpg", 4, 5}}};
    EXPECT_EQ(write_spread_jpegs(dir.string(), {{rgba}, 8, 4}, wide, {90, 300}).error(),
              "a.jpg: vùng ảnh không hợp lệ");
    const std::array<SpreadFile, 1> fine{{{"a.jpg", 0, 8}}};
    // An 8 by 4 spread takes 8 * 4 * 4 = 128 bytes, so 100 are too few.
    EXPECT_FALSE(write_spread_jpegs(dir.string(), {{std::span(rgba).first(100)}, 8, 4}, fine, {90, 300}));
    // Pieces must be whole rows: one split inside a row is refused though the bytes add up.
    const std::span<const std::uint8_t> all(rgba);
    // A row is 32 bytes, so 40 bytes end 8 bytes into the second row although 40 + 88 gives the
    // full 128.
    EXPECT_FALSE(write_spread_jpegs(dir.string(), {{all.first(40), all.subspan(40)}, 8, 4}, fine, {90, 300}));
    EXPECT_FALSE(fs::exists(dir / "a.jpg"));
}

// Gives the box as left, bottom, right, top, the order in which the checks index it.
std::array<double, 4> rect_of(QPDFObjectHandle array) {
    auto r = array.getArrayAsRectangle();
    return {r.llx, r.lly, r.urx, r.ury};
}

TEST(PrintPdf, PagesCarryTheJpegBytesAsTheyAreWithBleedAndTrimBoxes) {
    const fs::path dir = fresh_test_dir() / "Export_2026-12-16";
    // 30 × 30 cm pages at 300 dpi with 3 mm bleed: 7157 × 3613 pixels, 36 of them bleed, scaled
    // down by 10 to keep the test small (dpi 30, bleed 3.6 pixels).
    const auto rgba = two_colour_spread(716, 361);
    // The second file is only half as wide, so the test fails if every page takes its size from
    // the first image.
    const std::array<SpreadFile, 2> files{{{".album.pdf.1.jpg", 0, 716}, {".album.pdf.2.jpg", 0, 358}}};
    ASSERT_TRUE(write_spread_jpegs(dir.string(), {{rgba}, 716, 361}, files, {90, 30}));
    const std::vector<std::string> pages{".album.pdf.1.jpg", ".album.pdf.2.jpg"};
    ASSERT_EQ(write_print_pdf(dir.string(), "album.pdf", pages, {30, 3.6}).value(), dir.string());

    QPDF pdf;
    pdf.processFile((dir / "album.pdf").c_str());
    auto all = QPDFPageDocumentHelper(pdf).getAllPages();
    ASSERT_EQ(all.size(), 2u);
    // Pixels become points by / dpi * 72: 3.6 / 30 * 72 = 8.64.
    const double bleed = 3.6 / 30 * 72;
    struct Case {
        double w, h;
    };
    // In points the pages are 1718.4 by 866.4 and 859.2 by 866.4.
    const std::array<Case, 2> sizes{{{716.0 / 30 * 72, 361.0 / 30 * 72}, {358.0 / 30 * 72, 361.0 / 30 * 72}}};
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(i);
        QPDFObjectHandle page = all[i].getObjectHandle();
        const auto [w, h] = sizes[i];
        for (const char* key : {"/MediaBox", "/BleedBox"}) {
            auto r = rect_of(page.getKey(key));
            EXPECT_NEAR(r[0], 0, 1e-3);
            EXPECT_NEAR(r[1], 0, 1e-3);
            EXPECT_NEAR(r[2], w, 1e-3);
            EXPECT_NEAR(r[3], h, 1e-3);
        }
        // The inset applies on all four sides; for the first page the box runs from (8.64, 8.64)
        // to (1709.76, 857.76).
        auto trim = rect_of(page.getKey("/TrimBox"));
        EXPECT_NEAR(trim[0], bleed, 1e-3);
        EXPECT_NEAR(trim[1], bleed, 1e-3);
        EXPECT_NEAR(trim[2], w - bleed, 1e-3);
        EXPECT_NEAR(trim[3], h - bleed, 1e-3);
        QPDFObjectHandle image = page.getKey("/Resources").getKey("/XObject").getKey("/Im0");
        EXPECT_EQ(image.getDict().getKey("/Filter").getName(), "/DCTDecode");
        // The raw data is the stream before its filter is applied, so it can be compared byte for
        // byte with the file. Decoded data would hide a re-encoded image.
        auto raw = image.getRawStreamData();
        const auto jpeg = read_file_bytes(dir / pages[i]).value();
        ASSERT_EQ(raw->getSize(), jpeg.size());
        EXPECT_TRUE(std::equal(jpeg.begin(), jpeg.end(), raw->getBuffer()));
    }
    // Removal has to follow the comparison above, which still reads the JPEG files from disk.
    remove_print_parts(dir.string(), pages);
    EXPECT_FALSE(fs::exists(dir / pages[0]));
    EXPECT_TRUE(fs::exists(dir / "album.pdf"));
}

// The files say their colours are sRGB (ICC profile and EXIF colour space in the JPEG, an
// ICCBased colour space of that profile in the PDF) and keep colour at every pixel.
TEST(PrintFiles, SayTheirColoursAreSrgbAndKeepFullChroma) {
    // libvips has to be initialised before this test uses its image operations.
    ASSERT_EQ(vips_init("test"), 0);
    const fs::path dir = fresh_test_dir() / "Export_2026-12-17";
    const auto rgba = two_colour_spread(120, 64);
    const std::array<SpreadFile, 1> files{{{".a.pdf.1.jpg", 0, 120}}};
    ASSERT_TRUE(write_spread_jpegs(dir.string(), {{rgba}, 120, 64}, files, {100, 300}));
    const fs::path jpeg = dir / files[0].name;
    const auto bytes = read_file_bytes(jpeg).value();
    EXPECT_EQ(jfif_dpi(bytes), std::optional<std::uint16_t>(300));

    tjhandle tj = tjInitDecompress();
    // TJSAMP_444 is 0, so starting at -1 keeps an unset value from passing as full chroma.
    int w = 0, h = 0, sampling = -1, space = -1;
    ASSERT_EQ(tjDecompressHeader3(tj, bytes.data(), bytes.size(), &w, &h, &sampling, &space), 0);
    tjDestroy(tj);
    EXPECT_EQ(sampling, TJSAMP_444);

    const vips::VImage file = vips::VImage::new_from_file(jpeg.c_str());
    ASSERT_NE(file.get_typeof(VIPS_META_ICC_NAME), 0);
    // libvips gives an EXIF value as text, the number first and a description after it, so only
    // the first character is compared. The value 1 stands for sRGB.
    EXPECT_EQ(std::string(file.get_string("exif-ifd2-ColorSpace")).substr(0, 1), "1");
    size_t icc_size = 0;
    const auto* icc = static_cast<const unsigned char*>(file.get_blob(VIPS_META_ICC_NAME, &icc_size));
    // Copies the profile out of the memory the image owns, for the comparison with the PDF's copy
    // at the end.
    const std::string profile(icc, icc + icc_size);
    // A colour-managed reader's sRGB is this profile: converting by it changes nothing.
    const vips::VImage managed = file.icc_transform("srgb", vips::VImage::option()->set("embedded", true));
    // The largest difference over all pixels and bands may be one level, which leaves room for
    // rounding in the conversion.
    EXPECT_LE((managed.cast(VIPS_FORMAT_INT) - file.cast(VIPS_FORMAT_INT)).abs().max(), 1.0);

    ASSERT_TRUE(write_print_pdf(dir.string(), "a.pdf", std::vector<std::string>{files[0].name}, {300, 0}));
    QPDF pdf;
    pdf.processFile((dir / "a.pdf").c_str());
    QPDFObjectHandle image = QPDFPageDocumentHelper(pdf)
                                 .getAllPages()
                                 .at(0)
                                 .getObjectHandle()
                                 .getKey("/Resources")
                                 .getKey("/XObject")
                                 .getKey("/Im0");
    QPDFObjectHandle colour_space = image.getDict().getKey("/ColorSpace");
    ASSERT_TRUE(colour_space.isArray());
    ASSERT_EQ(colour_space.getArrayNItems(), 2);
    EXPECT_EQ(colour_space.getArrayItem(0).getName(), "/ICCBased");
    QPDFObjectHandle stream = colour_space.getArrayItem(1);
    // N is the number of colour components, 3 for RGB; it has to agree with the profile and the
    // image.
    EXPECT_EQ(stream.getDict().getKey("/N").getIntValue(), 3);
    // This time the stream is read decoded, so the comparison holds whether or not the profile is
    // stored compressed.
    auto data = stream.getStreamData();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()), profile);
}

// Discarding removes the parts this process wrote and nothing else the page names: not a
// file of the user's, not the PDF, not a part swapped for a link or another file since.
TEST(PrintPdf, DiscardingRemovesOnlyThePartsThisProcessWrote) {
    // p1 stays as written, p2 becomes a link and p3 another regular file. Names alone cannot tell
    // these apart, so the removal has to compare what lies on disk with what was remembered.
    const fs::path dir = fresh_test_dir();
    const auto rgba = two_colour_spread(16, 8);
    const std::array<SpreadFile, 3> files{{{"p1.jpg", 0, 16}, {"p2.jpg", 0, 16}, {"p3.jpg", 0, 16}}};
    ASSERT_TRUE(write_spread_jpegs(dir.string(), {{rgba}, 16, 8}, files, {90, 30}));
    testing::write_test_file(dir / "important.txt", "keep me");
    testing::write_test_file(dir / "elsewhere.jpg", "x");
    fs::remove(dir / "p2.jpg");
    fs::create_symlink(dir / "elsewhere.jpg", dir / "p2.jpg");
    fs::remove(dir / "p3.jpg");
    testing::write_test_file(dir / "p3.jpg", "the user's own file of that name");
    // The last three names were never remembered as parts, and the one with ../ also points
    // outside the folder.
    remove_print_parts(dir.string(), std::vector<std::string>{"p1.jpg", "p2.jpg", "p3.jpg", "important.txt",
                                                              "elsewhere.jpg", "../important.txt"});
    EXPECT_FALSE(fs::exists(dir / "p1.jpg"));
    // symlink_status looks at the link itself, so p2.jpg counts as kept only if the link is still
    // there, whatever its target.
    for (const char* kept : {"p2.jpg", "p3.jpg", "important.txt", "elsewhere.jpg"})
        EXPECT_TRUE(fs::exists(fs::symlink_status(dir / kept))) << kept;
}

// One page cannot be opened and the other cannot be read as a JPEG. Both errors must begin with
// the page's name, and no album.pdf may remain, not even a partial one.
TEST(PrintPdf, AMissingOrBrokenPageFailsWithoutLeavingAFile) {
    const fs::path dir = fresh_test_dir();
    testing::write_test_file(dir / "broken.jpg", "not a jpeg");
    for (const std::string page : {"missing.jpg", "broken.jpg"}) {
        SCOPED_TRACE(page);
        const std::vector<std::string> pages{page};
        auto answer = write_print_pdf(dir.string(), "album.pdf", pages, {300, 0});
        ASSERT_FALSE(answer);
        EXPECT_TRUE(answer.error().starts_with(page + ": ")) << answer.error();
        EXPECT_FALSE(fs::exists(dir / "album.pdf"));
    }
}

}  // namespace
}  // namespace kalemo::exporting
