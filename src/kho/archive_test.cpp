/*
 * Checks the archive reader from whole archives down to the name and digest rules it relies on.
 * Valid archives come from make_archive. Damaged ones are put together by hand from the magic
 * "KQB1" followed, per entry, by a 4-byte name length, the name, an 8-byte data length and the
 * data, and are then passed through gzip. The cases cover the order of entries, error texts, the
 * inflate limit, the memory budget shared between threads, and the file digests checked when an
 * item is decoded. The tests share no state.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kho/archive.hpp"
#include "kho/test_server.hpp"

using namespace kalemo::kho;
using namespace kalemo::kho::testing;

namespace {

// The span borrows the string's bytes, so the string has to outlive it. A temporary passed within
// the same call expression lives long enough.
std::span<const unsigned char> span_of(const std::string& s) {
    return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

// Writes the lowest byte first: le(2, 8) gives 02 followed by seven zero bytes. width must not
// exceed 8, or the shift would reach the 64 bits of v.
std::string le(std::uint64_t v, int width) {
    std::string out;
    for (int i = 0; i < width; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
    return out;
}

}  // namespace

// A repeated name is kept as a second entry instead of replacing the first, and a body holding
// only the magic is a valid archive with no entries.
TEST(StoreArchive, EntriesComeBackInStoredOrderWithRepeatsAndEmptyData) {
    auto archive = make_archive({{"b/one.png", "1"}, {"a.json", ""}, {"b/one.png", "22"}});
    auto entries = unpack_store_archive(span_of(archive));
    ASSERT_TRUE(entries) << entries.error();
    ASSERT_EQ(entries->size(), 3u);
    EXPECT_EQ((*entries)[0].name, "b/one.png");
    EXPECT_EQ((*entries)[1].name, "a.json");
    EXPECT_TRUE((*entries)[1].data->empty());
    EXPECT_EQ(entries->back().data->size(), 2u);

    auto empty = unpack_store_archive(span_of(gzip("KQB1")));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(StoreArchive, DamagedArchivesAreRefusedWithTheReadersMessage) {
    // A whole, valid archive of one entry, 19 bytes before gzip. The cases below add to it or cut
    // it, so the damage is all that can cause the refusal. The "abc" case leaves three bytes, too
    // few for another name length. In the overflow case the data would start at offset 17 with
    // length 2^64 - 4; the sum wraps to 13, which a plain end-of-data comparison would accept.
    const std::string one = "KQB1" + le(1, 4) + "a" + le(2, 8) + "xy";
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;  // exact, or a prefix when it ends in ": "
    } cases[] = {
        {"not gzip", "plain bytes", "Gói hỏng: "},
        {"gzip of other data", gzip("PK\x03\x04 zip"), "Gói hỏng (sai định dạng)"},
        {"fewer than four bytes", gzip("KQ"), "Gói hỏng (sai định dạng)"},
        {"stray bytes after the last entry", gzip(one + "abc"), "Gói hỏng (thiếu dữ liệu)"},
        {"name runs past the end", gzip("KQB1" + le(9, 4) + "ab"), "Gói hỏng (thiếu dữ liệu)"},
        {"data runs past the end", gzip("KQB1" + le(1, 4) + "a" + le(5, 8) + "xy"), "Gói hỏng (thiếu dữ liệu)"},
        {"data length overflows", gzip("KQB1" + le(1, 4) + "a" + le(~0ull - 3, 8)), "Gói hỏng"},
        {"name is not UTF-8", gzip("KQB1" + le(2, 4) + "\xc3\x28" + le(0, 8)), "Gói hỏng (tên file)"},
        {"stream cut short", gzip(one).substr(0, 12), "Gói hỏng: "},
    };
    for (const auto& c : cases) {
        auto result = unpack_store_archive(span_of(c.bytes));
        ASSERT_FALSE(result) << c.what;
        // Messages ending in ": " go on with a detail that is not pinned here, so only the prefix
        // is compared.
        if (c.message.ends_with(": "))
            EXPECT_TRUE(result.error().starts_with(c.message)) << c.what << ": " << result.error();
        else
            EXPECT_EQ(result.error(), c.message) << c.what;
    }
}

TEST(StoreArchive, InflatingPastTheLimitIsRefused) {
    auto archive = make_archive({{"big.bin", std::string(1 << 20, 'z')}});
    auto result = unpack_store_archive(span_of(archive), 64 * 1024);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Gói hỏng: vượt giới hạn kích thước");
    // The same archive opens under the default limit, so the 64 KiB limit alone caused the refusal
    // of its 1 MiB entry.
    EXPECT_TRUE(unpack_store_archive(span_of(archive)));
}

// Archives unpacked side by side hold no more than the shared budget between them: each
// holds room for the most it can inflate to before it starts, so items that inflate
// hugely are unpacked one after another instead of all at once.
TEST(StoreArchive, ArchivesUnpackedAtOnceShareOneBudget) {
    constexpr std::size_t inflated = 8u << 20;
    // Zeros compress a thousandfold: the shape of an item that inflates hugely.
    const auto archive = make_archive({{"big.bin", std::string(inflated, '\0')}});
    ASSERT_LT(archive.size(), inflated / 500);
    // The budget is 12 MiB and an archive needs 8, so two at once would need 16 and the second has
    // to wait.
    kalemo::MemoryBudget budget(inflated * 3 / 2);  // room for one such archive at a time
    std::vector<std::thread> threads;
    std::atomic<int> whole{0};
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&] {
            auto entries = unpack_store_archive(span_of(archive), archive_inflate_limit, budget);
            if (entries && entries->size() == 1 && (*entries)[0].data->size() == inflated) ++whole;
        });
    // The budget is read only after the join, when the entries held by the threads are gone and
    // in_use can be back at zero.
    for (auto& t : threads) t.join();
    EXPECT_EQ(whole.load(), 6);
    EXPECT_GE(budget.peak(), inflated);      // the room held covers what the archive inflates to
    EXPECT_LT(budget.peak(), 2 * inflated);  // and no two were unpacked at once
    EXPECT_EQ(budget.in_use(), 0u);
}

TEST(StoreArchive, EntryNameRule) {
    for (const char* safe : {"thumbs/a.png", "a\\b.png", "..a", "a.b", "tên ảnh.png"})
        EXPECT_TRUE(is_safe_entry_name(safe)) << safe;
    // Both slashes count as separators, so "a\..\b" is refused like "a/../b". Dots matter only as
    // a whole segment, which is why "..a" passes above.
    for (const char* unsafe : {"", "/a", "\\a", "C:a", "a:b", "a//b", "a/", "./a", "a/../b", ".", "..", "a\\..\\b"})
        EXPECT_FALSE(is_safe_entry_name(unsafe)) << unsafe;
    using namespace std::string_view_literals;
    // The sv suffix keeps the bytes after an embedded NUL. As a plain C string "a\0.png" would
    // arrive as "a", a name the rule has no reason to refuse.
    for (std::string_view unsafe :
         {"a\0.png"sv, "a/b\0c"sv, "line\nbreak.png"sv, "tab\t.png"sv, "esc\x1b.png"sv, "bad\xff.png"sv})
        EXPECT_FALSE(is_safe_entry_name(unsafe)) << unsafe;
}

TEST(StoreArchive, DecodingChecksListedFilesOnly) {
    KItem item;
    item.files = {{"a/x.png", 0, sha256_of("xx")}, {"a/y.png", 0, sha256_of("yy")}};
    // a/y.png is listed but absent, and extra.txt is present but unlisted; neither is an error.
    // Only an entry that is both listed and present has its digest compared.
    auto good = decode_item_payload(item, span_of(make_archive({{"a/x.png", "xx"}, {"extra.txt", "anything"}})));
    ASSERT_TRUE(good);
    EXPECT_EQ((*good)->size(), 2u);
    EXPECT_EQ((*good)->at("extra.txt")->size(), 8u);

    auto wrong = decode_item_payload(item, span_of(make_archive({{"a/x.png", "changed"}})));
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error(), "KHO_STALE");

    item.files[0].sha256 = sha256_of("xx");
    // Digests are compared as text, so the right digest in upper case counts as a mismatch.
    for (auto& c : item.files[0].sha256) c = static_cast<char>(std::toupper(c));
    EXPECT_EQ(decode_item_payload(item, span_of(make_archive({{"a/x.png", "xx"}}))).error(), "KHO_STALE");

    // A bad entry name spoils the whole item even when the item does not list that name.
    for (const char* name : {"", "../evil", "/abs", "c:x"})
        EXPECT_EQ(decode_item_payload(item, span_of(make_archive({{name, "x"}}))).error(), "KHO_BAD") << name;
    EXPECT_EQ(decode_item_payload(item, span_of(std::string("junk"))).error(), "KHO_BAD");
    auto empty = decode_item_payload(item, span_of(gzip("KQB1")));
    ASSERT_TRUE(empty);
    EXPECT_TRUE((*empty)->empty());
}

TEST(StoreArchive, Sha256Text) {
    EXPECT_EQ(sha256_of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // A missing path and a directory both give no digest.
    EXPECT_FALSE(file_sha256_hex("/nonexistent/kho/file"));
    EXPECT_FALSE(file_sha256_hex("/"));
}
