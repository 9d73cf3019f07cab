/*
 * Checks photo rendering for the page by writing generated pictures to a fresh directory, asking
 * for them, and reading the JPEG size back out of the data URIs. The export cache is shared by the
 * whole process, so the cache tests clear it before they count entries or bytes. Expected byte
 * totals come from asking the cache for its own JPEGs again, not from fixed numbers, so they hold
 * whatever the encoder produces. Display images are checked for their fitted size and for the
 * refusal of HEIF.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "import/images.hpp"
#include "import/test_photos.hpp"
#include "lib/encoding.hpp"

namespace kalemo::import {
namespace {

namespace fs = std::filesystem;
using namespace kalemo::import::testing;

// The bytes the cache holds for a photo at a size (a hit: the cache is left as it was).
std::uint64_t held_jpeg_bytes(const std::string& path, std::uint32_t n) {
    // Asking for a size that is not cached would decode the photo and add an entry, so call this
    // just for sizes already requested. A failed load counts as 0 bytes.
    auto jpeg = export_image_jpeg(path, n);
    return jpeg ? (*jpeg)->size() : 0;
}

TEST(ExportImages, SizeIsClampedAndDefaulted) {
    struct Case {
        std::optional<std::uint32_t> asked;
        std::uint32_t n;
    };
    // An explicit 0 is a given value, so it is raised to 512; the default of 3200 is for an absent
    // one.
    const Case cases[] = {{std::nullopt, 3200}, {100, 512},     {0, 512},    {512, 512},
                          {12000, 12000},       {20000, 12000}, {2400, 2400}};
    for (const auto& c : cases) EXPECT_EQ(export_size_for(c.asked), c.n);
}

TEST(ExportImages, CacheByPathSizeAndModificationTime) {
    auto dir = fresh_dir("export-cache");
    auto photo = dir / "wide.jpg";
    write_bytes(photo, jpeg_with_exif(quadrants(1000, 500, {200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {90, 90, 90})));
    // The first clear drops what earlier tests left behind; the second shows that an empty cache
    // answers 0.
    clear_export_cache();
    EXPECT_EQ(clear_export_cache(), 0u);

    auto big = get_export_image(photo.string(), std::nullopt);
    ASSERT_TRUE(big) << big.error();
    EXPECT_EQ(data_uri_jpeg_size(*big), std::make_pair(3200, 1600));  // enlarged to the asked size
    auto mid = get_export_image(photo.string(), 2400);
    ASSERT_TRUE(mid);
    EXPECT_EQ(data_uri_jpeg_size(*mid), std::make_pair(2400, 1200));
    EXPECT_EQ(export_cache_entries(), 2u);
    const std::uint64_t mid_bytes = held_jpeg_bytes(photo, 2400);
    EXPECT_EQ(export_cache_bytes(), held_jpeg_bytes(photo, 3200) + mid_bytes);
    // Print reads the very JPEG the data URI carries, as bytes.
    auto jpeg = export_image_jpeg(photo.string(), 2400);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(data_uri("image/jpeg", **jpeg), *mid);
    EXPECT_EQ(export_cache_entries(), 2u);

    // A hit answers the stored text even though the file's pixels changed under the same time.
    struct stat st {};
    ASSERT_EQ(stat(photo.c_str(), &st), 0);
    write_bytes(photo, jpeg_with_exif(solid(300, 300, {0, 0, 0})));
    // Rewriting the file moved its time, so the saved one is put back to the nanosecond.
    timespec same[2] = {st.st_mtim, st.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, photo.c_str(), same, 0), 0);
    EXPECT_EQ(*get_export_image(photo.string(), 3200), *big);

    // A new time decodes again and replaces the entry; the total counts the new text only.
    timespec later[2] = {{st.st_mtim.tv_sec + 5, 0}, {st.st_mtim.tv_sec + 5, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, photo.c_str(), later, 0), 0);
    auto fresh = get_export_image(photo.string(), 3200);
    ASSERT_TRUE(fresh);
    // The new picture is square, so 3200 × 3200 proves that the pixels were read again.
    EXPECT_EQ(data_uri_jpeg_size(*fresh), std::make_pair(3200, 3200));
    const std::uint64_t fresh_bytes = held_jpeg_bytes(photo, 3200);
    // Still two: the new 3200 entry took the old one's place, and the 2400 entry was not touched.
    EXPECT_EQ(export_cache_entries(), 2u);
    EXPECT_EQ(export_cache_bytes(), fresh_bytes + mid_bytes);

    // Failures leave the cache alone.
    EXPECT_FALSE(get_export_image((dir / "missing.jpg").string(), 3200));
    EXPECT_EQ(export_cache_entries(), 2u);

    EXPECT_EQ(clear_export_cache(), fresh_bytes + mid_bytes);
    EXPECT_EQ(clear_export_cache(), 0u);
    EXPECT_EQ(export_cache_bytes(), 0u);
}

TEST(ExportImages, ReleasesEverySizeOfTheGivenPhotosOnly) {
    auto dir = fresh_dir("export-release");
    const auto one = (dir / "one.jpg").string();
    const auto two = (dir / "two.jpg").string();
    write_bytes(one, jpeg_with_exif(solid(800, 600, {200, 0, 0})));
    write_bytes(two, jpeg_with_exif(solid(800, 600, {0, 0, 200})));
    clear_export_cache();
    auto big = get_export_image(one, 1600);
    auto small = get_export_image(one, 800);
    auto kept = get_export_image(two, 800);
    ASSERT_TRUE(big && small && kept);
    ASSERT_EQ(export_cache_entries(), 3u);

    // The second path was never requested, so it must add nothing to the answer.
    const std::string released[] = {one, (dir / "never-asked.jpg").string()};
    // Measured before the release, because asking afterwards would decode the photos and fill the
    // cache again.
    const std::uint64_t kept_bytes = held_jpeg_bytes(two, 800);
    const std::uint64_t one_bytes = held_jpeg_bytes(one, 1600) + held_jpeg_bytes(one, 800);
    EXPECT_EQ(release_export_images(released), one_bytes);
    EXPECT_EQ(export_cache_entries(), 1u);
    EXPECT_EQ(export_cache_bytes(), kept_bytes);
    EXPECT_EQ(release_export_images(released), 0u);
    EXPECT_EQ(clear_export_cache(), kept_bytes);
}

TEST(DisplayImages, FitInside1600) {
    auto dir = fresh_dir("display");
    write_bytes(dir / "tall.jpg", jpeg_with_exif(solid(3000, 4000, {10, 120, 200})));
    write_bytes(dir / "tiny.png", vips_encode(solid(100, 50, {10, 120, 200}), ".png"));
    auto tall = get_display_image((dir / "tall.jpg").string());
    ASSERT_TRUE(tall) << tall.error();
    // The long edge sets the scale: 1600 / 4000 = 0.4, and 3000 × 0.4 = 1200.
    EXPECT_EQ(data_uri_jpeg_size(*tall), std::make_pair(1200, 1600));
    auto tiny = get_display_image((dir / "tiny.png").string());
    ASSERT_TRUE(tiny) << tiny.error();
    // Small pictures are enlarged too: 100 × 50 grows sixteen times, and the PNG comes out as a
    // JPEG.
    EXPECT_EQ(data_uri_jpeg_size(*tiny), std::make_pair(1600, 800));
    // No such file was written, so the refusal comes from the extension alone.
    EXPECT_EQ(get_display_image((dir / "x.heif").string()).error(), "Định dạng HEIC/HEIF chưa hỗ trợ (dùng JPG/PNG).");
}

}  // namespace
}  // namespace kalemo::import
