#include "lib/huge_pages.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kalemo {
namespace {

// Whether the mapping holding `address` carries the huge-page advice ("hg" in its VmFlags).
bool advised_huge(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        std::uintptr_t begin = 0, end = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> begin >> dash >> end && dash == '-') {
            inside = begin <= at && at < end;
        } else if (inside && line.starts_with("VmFlags:")) {
            return (line + " ").find(" hg ") != std::string::npos;
        }
    }
    return false;
}

TEST(LargeBlocksOnHugePages, AdvisesOnlyLargeBlocksMadeInsideTheScope) {
    if (!LargeBlocksOnHugePages::advises) GTEST_SKIP() << "the sanitizer owns operator new";
    if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage")) GTEST_SKIP() << "no huge pages here";
    constexpr std::size_t large = 3 * LargeBlocksOnHugePages::large_block_bytes;
    constexpr std::size_t small = LargeBlocksOnHugePages::large_block_bytes / 8;

    // Blocks made outside first, so none lands where an advised block was.
    const auto before = std::make_unique_for_overwrite<std::uint8_t[]>(large);
    EXPECT_FALSE(advised_huge(before.get() + large / 2));
    {
        const LargeBlocksOnHugePages scope;
        const auto big = std::make_unique_for_overwrite<std::uint8_t[]>(large);
        EXPECT_TRUE(advised_huge(big.get() + large / 2));
        const std::string text(large + 1, 'x');
        EXPECT_TRUE(advised_huge(text.data() + large / 2));
        const auto little = std::make_unique_for_overwrite<std::uint8_t[]>(small);
        EXPECT_FALSE(advised_huge(little.get() + small / 2));
    }
}

TEST(LargeBlocksOnHugePages, KeepsLargeBlocksFreedInsideForTheNextScopes) {
    if (!LargeBlocksOnHugePages::advises) GTEST_SKIP() << "the sanitizer owns operator new";
    // On a thread of its own, so the keep starts empty and goes with the thread.
    std::thread([] {
        constexpr std::size_t large = 3 * LargeBlocksOnHugePages::large_block_bytes;
        std::uint8_t* first = nullptr;
        {
            const LargeBlocksOnHugePages scope;
            auto block = std::make_unique_for_overwrite<std::uint8_t[]>(large);
            first = block.get();
            block.reset();
            EXPECT_GE(LargeBlocksOnHugePages::kept_on_this_thread(), large);
        }
        {
            // A block of nearly the same size, in a later scope, takes the kept one's place.
            const LargeBlocksOnHugePages scope;
            const auto again = std::make_unique_for_overwrite<std::uint8_t[]>(large - 1000);
            EXPECT_EQ(again.get(), first);
            EXPECT_EQ(LargeBlocksOnHugePages::kept_on_this_thread(), 0U);
        }  // `again` is freed inside the scope, so kept
        const std::size_t kept = LargeBlocksOnHugePages::kept_on_this_thread();
        EXPECT_GE(kept, large - 1000);
        // Freed outside a scope, a block is not kept.
        std::make_unique_for_overwrite<std::uint8_t[]>(large).reset();
        EXPECT_EQ(LargeBlocksOnHugePages::kept_on_this_thread(), kept);
        {
            // Many freed at once: the keep stays within its bound.
            const LargeBlocksOnHugePages scope;
            std::vector<std::unique_ptr<std::uint8_t[]>> blocks;
            for (int i = 0; i < 12; ++i) blocks.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(large));
            blocks.clear();
            EXPECT_GE(LargeBlocksOnHugePages::kept_on_this_thread(), large);
            EXPECT_LE(LargeBlocksOnHugePages::kept_on_this_thread(), LargeBlocksOnHugePages::kept_bytes);
        }
    }).join();
}

}  // namespace
}  // namespace kalemo
