// The decode budget against what decoding really allocates: every C++
// allocation of the decode and its fit is tracked, and the most held at once
// must fit in what the decode reserved.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "import/decode.hpp"
#include "import/test_photos.hpp"

namespace {

std::atomic<bool> tracking{false};
std::atomic<std::int64_t> live{0}, peak{0};

void note(std::int64_t delta) {
    if (!tracking.load(std::memory_order_relaxed)) return;
    const std::int64_t now = live.fetch_add(delta) + delta;
    std::int64_t seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {}
}

}  // namespace

void* operator new(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    note(static_cast<std::int64_t>(malloc_usable_size(p)));
    return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept {
    if (!p) return;
    note(-static_cast<std::int64_t>(malloc_usable_size(p)));
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace kalemo::import {
namespace {

using namespace kalemo::import::testing;

TEST(DecodeBudget, ReservesWhatTheDecodeAndItsFitHold) {
    auto dir = fresh_dir("budget");
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        std::uint32_t fit;
    } cases[] = {
        {"camera.jpg", jpeg_with_exif(quadrants(3000, 2000, {200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {90, 90, 90})),
         1600},
        {"turned.jpg", jpeg_with_exif(solid(1200, 800, {10, 120, 200}), {.orientation = 6}), 0},
        {"small-export.jpg", jpeg_with_exif(solid(400, 300, {10, 120, 200})), 3200},
        {"late-frame.jpg",
         [] {
             // Comment segments of over a MiB ahead of the frame header.
             auto jpeg = jpeg_with_exif(solid(3000, 2000, {10, 120, 200}));
             for (int i = 0; i < 20; ++i) jpeg = with_leading_segment(jpeg, 0xfe, std::string(65000, 'c'));
             return jpeg;
         }(),
         1600},
        {"scan.tif",
         vips_encode(quadrants(2400, 1600, {200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {90, 90, 90}), ".tif"), 1600},
        {"graphic.png", vips_encode(solid(1200, 900, {250, 200, 10}), ".png"), 320},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.bytes.empty()) << c.name;
        write_bytes(dir / c.name, c.bytes);
        MemoryBudget budget(1ull << 40);
        live = 0;
        peak = 0;
        tracking = true;
        {
            auto photo = decode_photo((dir / c.name).string(), c.fit, budget);
            ASSERT_TRUE(photo) << c.name << ": " << photo.error();
            if (c.fit) {
                auto uri = fitted_data_uri(*photo, c.fit, 92);
                ASSERT_TRUE(uri) << c.name;
            }
        }
        tracking = false;
        const auto held = static_cast<std::uint64_t>(peak.load());
        EXPECT_GE(budget.peak(), held) << c.name << ": the decode reserved less than it held";
        // Reserving far more than is held would only make imports wait. (The
        // JPEG's room is its worst case; a flat picture's JPEG is far smaller.)
        EXPECT_LE(budget.peak(), 5 * held + (1u << 20)) << c.name;
        EXPECT_EQ(budget.in_use(), 0u) << c.name;
    }
}

}  // namespace
}  // namespace kalemo::import
