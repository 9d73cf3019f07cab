/*
 * Checks the element rules against small files written into fresh test folders. The builders at
 * the top make little more than the header bytes the readers look at, so each case can choose its
 * size and ratio without a real picture. The tests go from names and single headers to whole
 * folder scans, and then to the data URI of one file, which arrives through a callback.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "elements/files.hpp"
#include "elements/scan.hpp"
#include "kho/store.hpp"
#include "lib/encoding.hpp"
#include "lib/later.hpp"
#include "support/test_dir.hpp"

using namespace kalemo;
using namespace kalemo::elements;
using kalemo::testing::fresh_test_dir;
using kalemo::testing::write_test_file;
namespace fs = std::filesystem;

namespace {

// Most significant byte first: 400 is 0x190 and becomes 00 00 01 90.
std::string be32(std::uint32_t v) { return {char(v >> 24), char(v >> 16 & 0xff), char(v >> 8 & 0xff), char(v & 0xff)}; }
std::string le16(std::uint32_t v) { return {char(v & 0xff), char(v >> 8 & 0xff)}; }

// The first bytes of each format, as far as the header readers look.
std::string png_header(std::uint32_t w, std::uint32_t h) {
    // The 8 signature bytes, the 4-byte length and "IHDR" put the width at offset 16 and the
    // height at 20, where the PNG reader takes them.
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(w) + be32(h) + std::string(5, '\0');
}
// The 6 signature bytes put the width at offset 6 and the height at 8, low byte first.
std::string gif_header(std::uint32_t w, std::uint32_t h) { return "GIF89a" + le16(w) + le16(h) + std::string(3, '\0'); }
std::string webp_header(std::uint32_t w, std::uint32_t h) {
    // VP8X: 24-bit width and height minus one.
    auto le24 = [](std::uint32_t v) { return std::string{char(v & 0xff), char(v >> 8 & 0xff), char(v >> 16 & 0xff)}; };
    // The width lands at offset 24 and the height at 27, which makes 30 bytes, exactly the least
    // the reader accepts for VP8X.
    return "RIFF" + std::string(4, '\0') + "WEBPVP8X" + std::string(8, '\0') + le24(w - 1) + le24(h - 1);
}
std::string psd_header(std::uint32_t w, std::uint32_t h) {
    // The lengths passed to std::string keep the zero bytes, at which a plain literal would end.
    // The height comes before the width, at offsets 14 and 18, and the whole is 26 bytes long.
    return "8BPS" + std::string("\0\1", 2) + std::string(6, '\0') + std::string("\0\3", 2) + be32(h) + be32(w) +
           std::string("\0\x08\0\3", 4);
}

}  // namespace

TEST(ElementFiles, ExtensionsDecideWhatCountsAsAnElement) {
    // A bare "png" and the dot file ".png" have no extension, so neither counts, though both spell
    // a known one.
    const std::pair<const char*, bool> cases[] = {
        {"photo.PNG", true}, {"layers.PsB", true}, {"a.gif", true},      {"a.svg", true}, {"a.webp", true},
        {"a.psd", true},     {"image.jpg", false}, {"notes.txt", false}, {"png", false},  {".png", false},
    };
    for (const auto& [name, element] : cases) EXPECT_EQ(is_element_file(name), element) << name;
}

TEST(ElementFiles, HeadersGiveRatiosAndRefuseFilesOfAnotherFormat) {
    fs::path dir = fresh_test_dir();
    struct Case {
        const char* name;
        std::string bytes;
        bool image;
        std::optional<double> ratio;
    };
    // The signature and the ratio are judged apart: a zero height, or a file cut off after its
    // signature, is still an image but has no ratio. A valid PNG named .webp is refused, because
    // the extension alone picks the reader.
    const Case cases[] = {
        {"wide.png", png_header(400, 200), true, 2.0},
        {"flat.png", png_header(400, 0), true, std::nullopt},
        {"cut.png", std::string("\x89PNG\r\n\x1a\n", 8), true, std::nullopt},
        {"anim.gif", gif_header(30, 60), true, 0.5},
        {"pic.webp", webp_header(300, 150), true, 2.0},
        {"logo.svg", "  <?xml version=\"1.0\"?><svg/>", true, std::nullopt},
        {"doc.psd", psd_header(3000, 2000), true, 1.5},
        {"short.psd", "8BPS", true, std::nullopt},
        // Named like an image, holding something else.
        {"text.png", "hello, not a picture", false, std::nullopt},
        {"png-as.webp", png_header(10, 10), false, std::nullopt},
        {"script.svg", "#!/bin/sh", false, std::nullopt},
        {"zip.psd", "PK\3\4 not a document", false, std::nullopt},
    };
    for (const auto& c : cases) {
        write_test_file(dir / c.name, c.bytes);
        HeaderCheck check = check_element_header(dir / c.name);
        EXPECT_EQ(check.is_image, c.image) << c.name;
        EXPECT_EQ(check.ratio, c.ratio) << c.name;
    }
    // The PSD ratio reads the header without looking at the signature.
    EXPECT_EQ(psd_header_ratio(dir / "zip.psd"), std::nullopt);  // shorter than 26 bytes
    // Swapping four bytes for four leaves the offsets as they were, so the ratio is still 2000 /
    // 1000.
    write_test_file(dir / "other.psd", "XXXX" + psd_header(2000, 1000).substr(4));
    EXPECT_EQ(psd_header_ratio(dir / "other.psd"), 2.0);
}

TEST(ElementScan, CategoriesIdsOrderAndSkippedFiles) {
    fs::path root = fresh_test_dir() / "Deco";
    write_test_file(root / "star.png", png_header(400, 200));
    write_test_file(root / "._c.png", png_header(1, 1));
    write_test_file(root / "logo.png", png_header(1, 1));
    write_test_file(root / "logo.svg", "<svg/>");
    write_test_file(root / "photo.jpg", "jpeg");
    write_test_file(root / "fake.png", "not an image");
    write_test_file(root / "a" / "x10.png", png_header(1, 1));
    write_test_file(root / "a" / "x2.gif", gif_header(1, 1));
    write_test_file(root / "B" / "y.svg", "<svg/>");
    write_test_file(root / "B" / "deeper" / "b.png", png_header(1, 1));
    write_test_file(root / ".layers" / "hidden.png", png_header(1, 1));

    auto scanned = scan_element_folder(root.string(), std::nullopt, std::nullopt);
    ASSERT_TRUE(scanned) << scanned.error();
    std::vector<std::string> ids;
    for (const auto& e : *scanned) ids.push_back(e.id);
    // Ids sort by bytes: capitals come before small letters, "." before letters, and "x10" before
    // "x2" because '1' is below '2'. Left out are the JPEG by its extension, the fake PNG by its
    // content, "deeper" because only direct subfolders are searched, and ".layers" because of its
    // dot. The dot rule is for folders only, so "._c.png" stays.
    EXPECT_EQ(ids,
              (std::vector<std::string>{"B/y", "Deco/._c", "Deco/logo", "Deco/logo", "Deco/star", "a/x10", "a/x2"}));
    const ElementEntry& star = scanned->at(4);
    EXPECT_EQ(star.category, "Deco");
    EXPECT_EQ(star.name, "star");
    EXPECT_EQ(star.ratioWH, 2.0);
    EXPECT_EQ(star.path, (root / "star.png").string());
    EXPECT_FALSE(star.isPsd);
    EXPECT_EQ(star.thumbPath, std::nullopt);
    // Equal ids keep the order they were found in (the listing's byte order here).
    EXPECT_EQ(scanned->at(2).path, (root / "logo.png").string());
    // This is logo.svg: an SVG has no ratio, so the entry falls back to 1.0.
    EXPECT_EQ(scanned->at(3).ratioWH, 1.0);

    // The prefix goes in front of the category as it is given, so the slash has to be part of it.
    auto prefixed = scan_element_folder(root.string(), std::string("me/"), std::nullopt);
    ASSERT_TRUE(prefixed);
    EXPECT_EQ(prefixed->front().id, "me/B/y");

    EXPECT_EQ(scan_element_folder((root / "star.png").string(), std::nullopt, std::nullopt).error(),
              "Không phải thư mục: " + (root / "star.png").string());
    // A folder without elements is a success with an empty list, unlike a root that is no folder.
    fs::create_directories(root.parent_path() / "empty");
    EXPECT_TRUE(scan_element_folder((root.parent_path() / "empty").string(), std::nullopt, std::nullopt)->empty());
}

TEST(ElementScan, PsdElementsGetHeaderRatios) {
    fs::path root = fresh_test_dir() / "Psd";
    write_test_file(root / "poster.psd", psd_header(3000, 2000));
    // Without a thumbnail folder nothing beyond the header is read, so these 26 bytes are enough
    // for an entry.
    auto scanned = scan_element_folder(root.string(), std::nullopt, std::nullopt);
    ASSERT_TRUE(scanned);
    ASSERT_EQ(scanned->size(), 1u);
    EXPECT_TRUE(scanned->front().isPsd);
    EXPECT_EQ(scanned->front().ratioWH, 1.5);
}

TEST(ElementImage, MediaTypeFollowsTheExtensionAndBytesPassUnchanged) {
    fs::path dir = fresh_test_dir();
    // The bytes are the same in each case, so only the extension can change the media type;
    // extensions without a type of their own give image/png.
    const std::pair<const char*, const char*> cases[] = {
        {"x.SVG", "image/svg+xml"}, {"x.gif", "image/gif"}, {"x.webp", "image/webp"},
        {"x.jpg", "image/png"},     {"x.psd", "image/png"}, {"x", "image/png"},
    };
    // A picture's signature, then bytes no decoder would take: they pass unchanged.
    const std::string bytes = std::string("\x89PNG\r\n\x1a\n", 8) + "bytes";
    // Turns the callback form into a returned result, so that each case can be checked in place.
    auto read = [](const fs::path& path) {
        return wait_for_later<ElementImage>(
            [&](auto done) { read_element_image(kho::kho_store(), path.string(), std::move(done)); });
    };
    for (const auto& [name, mime] : cases) {
        write_test_file(dir / name, bytes);
        auto uri = read(dir / name);
        ASSERT_TRUE(uri) << name;
        EXPECT_EQ(*uri,
                  std::string("data:") + mime + ";base64," +
                      base64_encode(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())))
            << name;
    }
    auto missing = read(dir / "gone.png");
    ASSERT_FALSE(missing);
    // The number is matched rather than the message, whose wording depends on the system; 2 is the
    // code for a file that does not exist.
    EXPECT_NE(missing.error().find("os error 2"), std::string::npos) << missing.error();
}
