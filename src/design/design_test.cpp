/*
 * Exercises saved designs from the bytes up: the sealed container, the key setting, files on disk,
 * the library scan and finally the commands that join them. Containers come either from the real
 * writer or from a helper that seals chosen payload bytes with a valid tag, so that checks behind
 * the tag can be reached too. Tests that touch the disk work in folders from fresh_test_dir and
 * compare both the answer and what is left in the folder. Error texts are compared with the
 * program's own constants or with literal messages, so a changed wording shows up here.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "design/commands.hpp"
#include "design/container.hpp"
#include "design/design_files.hpp"
#include "design/key.hpp"
#include "design/library.hpp"
#include "lib/root_grants.hpp"
#include "lib/encoding.hpp"
#include "lib/files.hpp"
#include "lib/os_error.hpp"
#include "support/config_home.hpp"
#include "support/ended_process.hpp"
#include "support/test_dir.hpp"

// The fuzz target's entry point is declared by hand, at global scope with C linkage, so that a
// test below can feed it inputs without the fuzzing engine.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace kalemo::design {
namespace {

namespace fs = std::filesystem;
using testing::fresh_test_dir;
using testing::write_test_file;

// A view, not a copy: the text must outlive the span. Passing a temporary string is fine within
// one call expression, as in sha256(as_bytes(album.string())), but the span must not be kept after
// it.
std::span<const unsigned char> as_bytes(std::string_view text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// The copying counterpart of as_bytes, for callers that need owned bytes to edit, seal or hand
// over.
Bytes to_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Differs from the default key in a single bit, the smallest difference that must still make a
// container unreadable.
DesignKey other_key() {
    DesignKey key = default_design_key();
    key[0] ^= 1;
    return key;
}

// A container around payload bytes that are already compressed (or deliberately are not),
// sealed as the writer seals, so the reader's checks after the tag can be reached.
Bytes seal(std::span<const unsigned char> compressed, std::span<const unsigned char> thumbnail = {},
           unsigned char version = 1) {
    // The real writer supplies the header, the thumbnail with its length field and a fresh nonce;
    // its own "{}" payload is thrown away below.
    auto out = write_design_container("{}", kind_album, thumbnail, default_design_key()).value();
    // The nonce follows the thumbnail: at byte 12 without one, at byte 52 with one of 40 bytes.
    const std::size_t nonce_at = container_header_size + thumbnail.size();
    Nonce nonce;
    std::copy_n(out.begin() + static_cast<std::ptrdiff_t>(nonce_at), nonce.size(), nonce.begin());
    // Cuts off the writer's payload and tag but keeps everything up to the end of the nonce.
    out.resize(nonce_at + nonce_size);
    // The version must be set before the tag is computed, since the tag covers it; set afterwards,
    // version 0 would be reported as damage.
    out[5] = version;
    Bytes payload(compressed.begin(), compressed.end());
    // Enciphers in place with the copied nonce. The reader takes the nonce from the container, so
    // both sides must use the same one.
    design_keystream_xor(default_design_key(), nonce, payload);
    out.insert(out.end(), payload.begin(), payload.end());
    // The tag covers all that precedes it: header, thumbnail, nonce and enciphered payload. It
    // therefore has to be computed last and appended last.
    const auto tag = hmac_sha256(default_design_key(), out);
    out.insert(out.end(), tag.begin(), tag.end());
    return out;
}

// Window bits of -15 ask zlib for a bare DEFLATE stream, without the zlib header and checksum. The
// other settings matter as well, because one test compares the resulting length with the writer's.
Bytes raw_deflate(std::span<const unsigned char> input, int level) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives the worst-case length for this stream's settings, so the single Z_FINISH
    // call below has room to finish. It needs the initialised stream.
    Bytes out(deflateBound(&stream, static_cast<uLong>(input.size())));
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    // The buffer was sized for the worst case; total_out is the length really written.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A raw DEFLATE stream of `size` zero bytes (a multiple of 1 MiB), made without compressing
// all of them: one flushed block of 1 MiB repeated, then an empty final block.
Bytes deflate_of_zeros(std::size_t size) {
    // Lets a test build a payload that inflates to many MiB while only 1 MiB ever passes through
    // the compressor.
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes zeros(1u << 20, 0), block(1u << 16), tail(64);
    stream.next_in = zeros.data();
    stream.avail_in = static_cast<uInt>(zeros.size());
    stream.next_out = block.data();
    stream.avail_out = static_cast<uInt>(block.size());
    // A full flush ends on a byte boundary and resets the compressor's history, so the block
    // refers to nothing before it and can be repeated. Z_SYNC_FLUSH would align the output but
    // keep the history.
    EXPECT_EQ(deflate(&stream, Z_FULL_FLUSH), Z_OK);
    // avail_out is what was left unused, so the difference is the block's length. total_out would
    // not do for the tail further down, as it keeps counting over both calls.
    block.resize(block.size() - stream.avail_out);
    stream.next_out = tail.data();
    stream.avail_out = static_cast<uInt>(tail.size());
    // No input is left, so this writes just the closing empty block that marks the end of the
    // stream.
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    tail.resize(tail.size() - stream.avail_out);
    deflateEnd(&stream);
    Bytes out;
    // One block per MiB: a size of 5 MiB gives five copies and then the tail. Bits below 1 MiB are
    // shifted out, hence the demand for a multiple.
    for (std::size_t i = 0; i < size >> 20; ++i) out.insert(out.end(), block.begin(), block.end());
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// Sorted because directory_iterator promises no order. Every entry is listed, temporary files and
// dangling links included, which is what lets tests prove that nothing was left behind.
std::vector<std::string> folder_names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::ranges::sort(names);
    return names;
}

// A failed read makes value() throw, which fails the calling test with no check of its own.
std::string file_text(const fs::path& path) { return read_file_text(path).value(); }

// ---- the container ----

TEST(DesignContainer, RoundTripKeepsTheTextAndLaysOutTheHeader) {
    // Text of two-, three- and four-byte UTF-8 characters, so a step that counted characters
    // instead of bytes would show.
    const std::string json = R"({"name":"Cưới Hà Nội — 2024","spreads":[1,2,3],"note":"ảnh 📷"})";
    const Bytes thumb = {0xFF, 0xD8, 1, 2, 3, 0xFF, 0xD9};
    const DesignKey key = default_design_key();
    auto a = write_design_container(json, kind_page, thumb, key).value();
    auto b = write_design_container(json, kind_page, thumb, key).value();
    EXPECT_EQ(read_design_container(a, key).value(), json);
    EXPECT_EQ(read_design_container(b, key).value(), json);
    // The nonce is new each time, so the enciphered payloads differ.
    EXPECT_NE(a, b);
    EXPECT_EQ(std::string(a.begin(), a.begin() + 5), "KQMAU");
    EXPECT_EQ(a[5], 1);
    EXPECT_EQ(a[6], 'P');
    EXPECT_EQ(a[7], 0);
    // The thumbnail length is stored lowest byte first: for 7 bytes, a[8] is 7 and the next three
    // are 0.
    EXPECT_EQ(a[8] | a[9] << 8 | a[10] << 16 | a[11] << 24, 7);
    EXPECT_TRUE(std::equal(thumb.begin(), thumb.end(), a.begin() + 12));

    // Without a thumbnail the nonce follows the header and the file is payload + 60 bytes.
    auto bare = write_design_container(json, kind_album, {}, key).value();
    // Compressing the text here with the same settings predicts the payload length. The 60 further
    // bytes are 12 of header, 16 of nonce and 32 of tag. A change of compression level in the
    // writer would break this line without breaking the format.
    const std::size_t payload = raw_deflate(as_bytes(json), 6).size();
    EXPECT_EQ(bare.size(), payload + 60);
    EXPECT_EQ(bare[8] | bare[9] | bare[10] | bare[11], 0);
    EXPECT_EQ(read_design_container(bare, key).value(), json);
    // An empty design is still a full container, with a payload that inflates to nothing, and must
    // read back as empty text rather than as an error.
    EXPECT_EQ(read_design_container(write_design_container("", kind_typo, {}, key).value(), key).value(), "");
}

TEST(DesignContainer, DamagedContainersAreRefusedWithTheirMessage) {
    const std::string json = R"({"kind":"album-template","size":"30x30","spreads":[]})";
    const Bytes thumb(40, 0xAB);
    const DesignKey key = default_design_key();
    const Bytes good = write_design_container(json, kind_album, thumb, key).value();
    // The message with an empty cause serves as the common beginning of all decompression
    // failures; the loop then asks for something after it.
    const std::string inflate_failure = design_error_message("");
    // A small limit keeps the test quick; the program's limit is tried below.
    constexpr std::size_t limit = 4u << 20;
    struct Case {
        const char* what;
        std::function<Bytes()> make;
        std::string message;  // a prefix for the decompression failures
    };
    // Each case is built from the good container or sealed afresh, and the expected message tells
    // which check refused it. The first one keeps the 40 thumbnail bytes plus 59, one short of the
    // 60 that every container needs. Cases made by seal carry a valid tag, so they get past the
    // tag check and fail in the payload.
    const Case cases[] = {
        {"cut below the fixed parts", [&] { return Bytes(good.begin(), good.begin() + 40 + 59); },
         std::string(truncated_text)},
        {"last byte missing", [&] { return Bytes(good.begin(), good.end() - 1); }, std::string(damaged_text)},
        {"thumbnail length beyond the file",
         [&] {
             Bytes b = good;
             // Byte 10 is the third byte of the length, so 40 becomes 65576, far more than the
             // file holds. This is answered as truncation, before the tag is looked at.
             b[10] = 1;  // + 64 KiB
             return b;
         },
         std::string(truncated_text)},
        {"flipped tag byte",
         [&] {
             Bytes b = good;
             b.back() ^= 0x01;
             return b;
         },
         std::string(damaged_text)},
        {"edited payload",
         [&] {
             Bytes b = good;
             // Bytes 0 to 11 are the header, 12 to 51 the thumbnail and 52 to 67 the nonce, so
             // this is the first enciphered payload byte.
             b[12 + 40 + 16] ^= 0x20;
             return b;
         },
         std::string(damaged_text)},
        {"edited thumbnail",
         [&] {
             Bytes b = good;
             // Byte 20 lies inside the thumbnail (12 to 51). The thumbnail is not enciphered, but
             // the tag covers it.
             b[20] = 0;
             return b;
         },
         std::string(damaged_text)},
        {"kind byte changed",
         [&] {
             Bytes b = good;
             // 'P' is a valid kind, so nothing but the tag can notice the change.
             b[6] = 'P';
             return b;
         },
         std::string(damaged_text)},
        {"newer version",
         [&] {
             Bytes b = good;
             // The old tag no longer matches either, yet the newer-version message is expected:
             // the version has to be looked at before the tag, or the user would be told that the
             // file is damaged.
             b[5] = 2;
             return b;
         },
         std::string(newer_version_text)},
        {"written with another key",
         [&] { return write_design_container(json, kind_album, thumb, other_key()).value(); },
         std::string(damaged_text)},
        {"sealed payload that is not deflate", [&] { return seal(to_bytes("not deflate at all")); }, inflate_failure},
        {"sealed payload cut short",
         [&] {
             Bytes z = raw_deflate(as_bytes(json), 6);
             // Half a stream under a valid tag: the inflater meets the end of its input before the
             // final block.
             z.resize(z.size() / 2);
             return seal(z);
         },
         inflate_failure},
        {"sealed payload that is not UTF-8", [&] { return seal(raw_deflate(to_bytes("\xC3\x28 bad"), 6)); },
         inflate_failure},
        {"sealed payload larger than the limit inflated", [&] { return seal(deflate_of_zeros(limit + (1u << 20))); },
         design_error_message("vượt giới hạn 4 MiB")},
        {"plain bytes that are not UTF-8", [&] { return to_bytes("{\"a\":\"\xFF\"}"); },
         std::string(not_a_design_text)},
    };
    for (const auto& c : cases) {
        const Bytes input = c.make();
        auto result = read_design_container(input, key, limit);
        // Fatal, because error() may not be called on a result that holds a value.
        ASSERT_FALSE(result) << c.what;
        // Compared as a prefix, since decompression failures add their cause after the fixed part.
        EXPECT_TRUE(result.error().starts_with(c.message)) << c.what << ": " << result.error();
        // A bare prefix would satisfy the check above, so these cases must also name a cause. The
        // size-limit case has its own longer message and is skipped here.
        if (c.message == inflate_failure) {
            EXPECT_GT(result.error().size(), c.message.size()) << "no cause: " << c.what;
        }
    }
    // The same kind of stream at the limit reads, so the limit is what refused the larger one;
    // the program's own limit lies far above it.
    EXPECT_EQ(read_design_container(seal(deflate_of_zeros(limit)), key, limit).value(), std::string(limit, '\0'));
    // With no limit passed the reader uses its default, and 32 MiB reads.
    EXPECT_TRUE(read_design_container(seal(deflate_of_zeros(8 * limit)), key));
}

TEST(DesignContainer, EverySingleByteChangeAfterTheMagicIsNoticed) {
    const Bytes thumb = {1, 2, 3};
    const Bytes good = write_design_container(R"({"a":"bé"})", kind_typo, thumb, default_design_key()).value();
    // Starts after the five magic bytes: without the magic the data counts as plain text, which is
    // another path with other messages.
    for (std::size_t at = 5; at < good.size(); ++at) {
        Bytes b = good;
        b[at] ^= 0x01;  // the version becomes 0, which is accepted, so the tag must catch it
        auto result = read_design_container(b, default_design_key());
        ASSERT_FALSE(result) << "byte " << at;
        // A larger thumbnail length no longer fits the file.
        const auto expected = at >= 9 && at <= 11 ? truncated_text : damaged_text;
        // The length is 3. Flipping the low bit of byte 8 makes it 2, which still fits, so the tag
        // catches it; flipping that of byte 9 makes it 259, more than this small file holds, so it
        // is reported as truncated.
        EXPECT_EQ(result.error(), expected) << "byte " << at;
    }
}

TEST(DesignContainer, OldVersionShortDataAndPlainText) {
    const std::string json = R"({"v":0})";
    // Sealed with version 0 from the start, so the tag matches and the reader's acceptance of that
    // version is what is tested.
    Bytes old = seal(raw_deflate(as_bytes(json), 6), {}, 0);
    EXPECT_EQ(read_design_container(old, default_design_key()).value(), json);
    // Eleven bytes or fewer are plain text, the magic included.
    const std::string short_magic("KQMAU\x01P\0\0\0\0", 11);
    // The text was built with an explicit length of 11 because it contains zero bytes. It is one
    // byte short of the 12-byte header, so it comes back unchanged instead of being refused.
    EXPECT_EQ(read_design_container(to_bytes(short_magic), default_design_key()).value(), short_magic);
    EXPECT_EQ(read_design_container({}, default_design_key()).value(), "");
    EXPECT_EQ(read_design_container(to_bytes(R"({"kind":"album-template"})"), default_design_key()).value(),
              R"({"kind":"album-template"})");
}

// Recomputes the keystream independently from SHA-256, so a change that reader and writer shared,
// and that round trips would miss, still fails here.
TEST(DesignContainer, KeystreamBlocksAndTag) {
    const DesignKey key = default_design_key();
    Nonce nonce{};
    for (std::size_t i = 0; i < nonce.size(); ++i) nonce[i] = static_cast<unsigned char>(i * 7);
    Bytes data(70, 0);  // three blocks, the last one used for 6 bytes
    // The data is all zeros, so after the XOR it holds the keystream itself.
    design_keystream_xor(key, nonce, data);
    for (std::uint64_t block = 0; block < 3; ++block) {
        Bytes message(key.begin(), key.end());
        message.insert(message.end(), nonce.begin(), nonce.end());
        // The block number goes in as eight bytes, lowest first: block 2 is 02 followed by seven
        // zeros.
        for (int i = 0; i < 8; ++i) message.push_back(static_cast<unsigned char>(block >> (8 * i)));
        const auto expected = sha256(message);
        // 70 bytes take 32, 32 and then 6 bytes, so the last digest is compared in part.
        const std::size_t n = std::min<std::size_t>(32, data.size() - block * 32);
        EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(n),
                               data.begin() + static_cast<std::ptrdiff_t>(block * 32)))
            << "block " << block;
    }
    // A second pass restores the input, which holds only if each call starts counting at block 0
    // again. Enciphering and deciphering are therefore the same function.
    design_keystream_xor(key, nonce, data);
    EXPECT_EQ(data, Bytes(70, 0));

    // RFC 4231 case 2: a short key is padded with zeros to the block size, as this one is.
    DesignKey jefe{};
    std::copy_n("Jefe", 4, jefe.begin());
    // The four key bytes are followed by zeros up to the fixed key length. HMAC itself pads a
    // short key with zeros, so the published digest for the four-byte key applies unchanged.
    EXPECT_EQ(hex(hmac_sha256(jefe, as_bytes("what do ya want for nothing?"))),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(DesignContainer, FuzzEntryTakesMutatedContainers) {
    const DesignKey key = default_design_key();
    std::vector<Bytes> seeds = {write_design_container(R"({"kind":"page-template"})", kind_page, {}, key).value(),
                                write_design_container(std::string(500, 'x'), kind_album, Bytes(30, 7), key).value(),
                                to_bytes(R"({"plain":true})")};
    // A fixed seed, so a failing round comes back when the same build runs again.
    std::mt19937 rng(20261216);
    for (int round = 0; round < 3000; ++round) {
        // Rounds take the page container, the album container and the plain text in turn, 1000
        // rounds each.
        Bytes input = seeds[static_cast<std::size_t>(round) % seeds.size()];
        // One to four edits. The loop stops once the input is empty, because the next edit could
        // take a remainder by a size of zero.
        for (int e = 0, edits = 1 + static_cast<int>(rng() % 4); e < edits && !input.empty(); ++e) {
            switch (rng() % 3) {
                case 0: input[rng() % input.size()] = static_cast<unsigned char>(rng()); break;
                // The new length runs from 0 to the present size, so this cuts the input short or,
                // at times, leaves it as it is.
                case 1: input.resize(rng() % (input.size() + 1)); break;
                default:
                    input.insert(input.begin() + static_cast<std::ptrdiff_t>(rng() % (input.size() + 1)),
                                 static_cast<unsigned char>(rng()));
            }
        }
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    // The unedited seeds go in too: random edits rarely leave a valid tag, so these are what reach
    // deciphering and inflation.
    for (const Bytes& seed : seeds) LLVMFuzzerTestOneInput(seed.data(), seed.size());
    // There is nothing to compare: the test passes when every call returns without a crash or a
    // sanitizer report.
    SUCCEED();
}

// ---- the key setting ----

TEST(DesignKey, ComesFromThePrivateSettingsFile) {
    // The default key is the SHA-256 of this sentence. The length is checked first so that a stray
    // character is reported as such and not merely as another digest. Changing the key would make
    // designs sealed with it unreadable.
    const std::string text = "Kalemo Folio: the key of the saved designs, container version 1";
    ASSERT_EQ(text.size(), 63u);
    EXPECT_EQ(sha256_hex(as_bytes(text)), default_design_key_hex);

    const fs::path config = fresh_test_dir();
    const fs::path file = config / "store.json";
    // No configuration folder at all gives the default key, just as a folder without the file
    // does.
    EXPECT_EQ(design_key(std::nullopt).value(), default_design_key());
    EXPECT_EQ(design_key(config).value(), default_design_key());  // no file

    // 64 hex digits make the 32 key bytes; each pair "aa" is 0xAA.
    const std::string other_hex(64, 'a');
    write_test_file(file, R"({"designKey":")" + other_hex + "\"}");
    ::chmod(file.c_str(), 0600);
    DesignKey expected;
    expected.fill(0xAA);
    EXPECT_EQ(design_key(config).value(), expected);
    // A file others can read is not trusted: the default applies.
    ::chmod(file.c_str(), 0644);
    EXPECT_EQ(design_key(config).value(), default_design_key());

    // Wrong length, wrong type and digits that are not hex. A setting that is present but
    // malformed is an error and does not fall back to the default, which would seal new designs
    // with a key the user did not choose.
    for (const char* bad : {R"({"designKey":"abc"})", R"({"designKey":42})",
                            R"({"designKey":"zz)"
                            R"(aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})"}) {
        write_test_file(file, bad);
        ::chmod(file.c_str(), 0600);
        auto key = design_key(config);
        ASSERT_FALSE(key) << bad;
        EXPECT_NE(key.error().find("designKey"), std::string::npos);
    }
    // Null counts as not set, unlike the number 42 above, which is an error.
    write_test_file(file, R"({"base":"https://x","designKey":null})");
    EXPECT_EQ(design_key(config).value(), default_design_key());
}

// ---- design files ----

TEST(DesignFiles, NamesAreMadeSafe) {
    // One character becomes one "_", so the five after "z" in the fifth case give five. The text
    // with a zero byte needs its explicit length, or it would end at "nul". Trimming covers
    // Unicode white space too: U+00A0 in front and U+3000 behind are removed.
    const std::pair<std::string, std::string> cases[] = {
        {"  a/b:c  ", "a_b_c"},
        {"   ", "mau"},
        {"", "mau"},
        {R"(x\y*z?"<>|)", "x_y_z_____"},
        {"line\nbreak\ttab", "line_break_tab"},
        {std::string("nul\0byte", 8), "nul_byte"},
        {"\x1b[31mred", "_[31mred"},
        {"\xC2\xA0Tên mẫu\xE3\x80\x80", "Tên mẫu"},
        {"Cưới 2024", "Cưới 2024"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(sanitize_design_name(name), expected) << name;
        // Cleaning a cleaned name changes nothing, so it does not matter whether a caller has
        // already done it.
        EXPECT_EQ(sanitize_design_name(sanitize_design_name(name)), expected) << name;
    }
}

// The values follow the field order of DesignWrite. The name goes in uncleaned, and no thumbnail
// is given unless a test sets one.
DesignWrite design_request(const fs::path& dir, std::string name, std::string json = R"({"kind":"page-template"})") {
    return {dir.string(), std::move(name), "page", std::move(json), std::nullopt};
}

// A save killed midway leaves "<name>.tmp.<pid>.<n>" in the user's design folder: the next
// save there removes it once its writer is gone, and only in a folder the user chose.
TEST(DesignFiles, TheNextSaveRemovesWhatAKilledSaveLeftInAChosenFolder) {
    const fs::path base = fresh_test_dir();
    const testing::ScopedConfigHome config(base / "config");
    // The name carries the id of a process known to have ended, so its writer is gone.
    const std::string dead = "Cuoi.kqmau.tmp." + std::to_string(testing::ended_process_id()) + ".1";
    // The parent of the test process is still running, so its file must count as a save in
    // progress and stay.
    const std::string alive = "Le.kqmau.tmp." + std::to_string(::getppid()) + ".2";
    // The same two leftovers lie in both folders; the one difference is whether the folder was
    // recorded as chosen.
    for (const bool chosen : {true, false}) {
        const fs::path dir = base / (chosen ? "chosen" : "other");
        testing::write_test_file(dir / dead, "half");
        testing::write_test_file(dir / alive, "in progress");
        if (chosen) record_chosen_folder(dir);
        ASSERT_TRUE(write_design_file(design_request(dir, "Moi"), default_design_key()));
        // Removed in the chosen folder, kept in the other, where a file of this name may be
        // somebody else's.
        EXPECT_EQ(fs::exists(dir / dead), !chosen) << dir;
        EXPECT_TRUE(fs::exists(dir / alive)) << dir;
    }
}

TEST(DesignFiles, WrittenUnderAFreeNameAndReadBack) {
    // Neither "lib" nor "mau" exists yet: the writer has to create the missing folders.
    const fs::path dir = fresh_test_dir() / "lib" / "mau";
    const DesignKey key = default_design_key();
    auto first = write_design_file(design_request(dir, "  a/b:c  ", R"({"n":1})"), key);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, (dir / "a_b_c.kqmau").string());
    EXPECT_EQ(read_design_file(*first, key).value(), R"({"n":1})");

    // Files, folders and dangling links all hold their names; none is replaced.
    write_test_file(dir / "x.kqmau", "earlier design");
    // A folder holds the second name and a link to nothing the third. A test for existence that
    // follows links would call the third name free.
    fs::create_directories(dir / "x (2).kqmau");
    fs::create_symlink(dir / "nowhere", dir / "x (3).kqmau");
    auto next = write_design_file(design_request(dir, "x", R"({"n":2})"), key);
    ASSERT_TRUE(next) << next.error();
    // "x", "x (2)" and "x (3)" are taken, so the count arrives at 4.
    EXPECT_EQ(*next, (dir / "x (4).kqmau").string());
    EXPECT_EQ(file_text(dir / "x.kqmau"), "earlier design");
    EXPECT_EQ(read_design_file(*next, key).value(), R"({"n":2})");

    // A control character in the name never reaches the file system.
    auto control = write_design_file(design_request(dir, "Tết\n2025"), key);
    ASSERT_TRUE(control) << control.error();
    EXPECT_EQ(fs::path(*control).filename(), "Tết_2025.kqmau");
    // The order is by byte: "T" before "a", and "x (2)" before "x.kqmau" because a space sorts
    // before a dot. An exact listing also proves that no temporary file stayed.
    EXPECT_EQ(folder_names(dir), (std::vector<std::string>{"Tết_2025.kqmau", "a_b_c.kqmau", "x (2).kqmau",
                                                           "x (3).kqmau", "x (4).kqmau", "x.kqmau"}));
}

TEST(DesignFiles, SavesAtTheSameMomentNeverReplaceEachOther) {
    const fs::path dir = fresh_test_dir();
    const DesignKey key = default_design_key();
    constexpr int writers = 8;
    // Sized before the threads start, so each thread fills its own element without a lock and the
    // vector never reallocates.
    std::vector<std::string> paths(writers);
    std::vector<std::thread> threads;
    for (int i = 0; i < writers; ++i)
        threads.emplace_back([&, i] {
            // All threads ask for the same name but write different text, so a replaced design
            // would show as a missing number.
            auto path = write_design_file(design_request(dir, "Same", "{\"writer\":" + std::to_string(i) + "}"), key);
            paths[static_cast<std::size_t>(i)] = path.value_or("failed: " + path.error());
        });
    // The paths may be read only after every writer has been joined.
    for (auto& t : threads) t.join();
    std::set<std::string> texts;
    // If a read fails, the path itself goes into the set, and the check for the eight texts below
    // then fails.
    for (const auto& path : paths) texts.insert(read_design_file(path, key).value_or(path));
    EXPECT_EQ(texts.size(), static_cast<std::size_t>(writers));
    EXPECT_EQ(folder_names(dir).size(), static_cast<std::size_t>(writers));  // no temporary file left
    for (int i = 0; i < writers; ++i) EXPECT_TRUE(texts.contains("{\"writer\":" + std::to_string(i) + "}"));
}

TEST(DesignFiles, ThumbnailsAreStrictBase64AndBadOnesWriteNothing) {
    const fs::path dir = fresh_test_dir();
    const DesignKey key = default_design_key();
    // Each string breaks one strict rule: a foreign character, missing or surplus padding, data
    // after padding, white space. "Zh==" is the subtle one: "Zg==" encodes "f", while "h" (33, or
    // 100001) leaves a 1 in the four spare bits, which must be zero.
    for (const char* bad : {"Zm9v!", "Zg", "Zg=", "Zh==", "Zg==Zg==", " Zm9v", "Zm9v\n", "Z===", "===="}) {
        DesignWrite request = design_request(dir, "bad");
        request.thumb_b64 = bad;
        auto result = write_design_file(request, key);
        ASSERT_FALSE(result) << bad;
        EXPECT_FALSE(result.error().empty());
        // The decoder's own message has to reach the caller unchanged.
        EXPECT_EQ(result.error(), base64_decode_strict(bad).error()) << bad;
    }
    // A refused thumbnail must leave neither a design nor a temporary file.
    EXPECT_TRUE(folder_names(dir).empty());

    // A missing and an empty thumbnail mean the same: a stored length of zero. The second save
    // simply gets the next free name.
    for (const std::optional<std::string>& none : {std::optional<std::string>(), std::optional<std::string>("")}) {
        DesignWrite request = design_request(dir, "none");
        request.thumb_b64 = none;
        auto path = write_design_file(request, key).value();
        auto bytes = read_file_bytes(path).value();
        EXPECT_EQ(bytes[8] | bytes[9] | bytes[10] | bytes[11], 0);
    }
    DesignWrite request = design_request(dir, "with");
    request.thumb_b64 = base64_encode(to_bytes("jpeg bytes"));
    auto bytes = read_file_bytes(write_design_file(request, key).value()).value();
    // The ten decoded bytes stand unenciphered right after the header, at 12 to 21. They are not
    // checked to be an image.
    EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 22), "jpeg bytes");
}

TEST(DesignFiles, FailuresCarryTheSystemsText) {
    const fs::path root = fresh_test_dir();
    const DesignKey key = default_design_key();
    write_test_file(root / "file", "x");
    // A regular file stands where a parent folder is needed, so creating the folder fails with
    // ENOTDIR.
    auto blocked = write_design_file(design_request(root / "file" / "sub", "a"), key);
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error(), "Không tạo được thư mục kho: " + os_error_text(ENOTDIR));

    auto missing = read_design_file(root / "absent.kqmau", key);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Không đọc được mẫu: " + os_error_text(ENOENT));

    // A damaged file on disk is refused and left as it was.
    auto path = write_design_file(design_request(root, "d"), key).value();
    auto bytes = read_file_bytes(path).value();
    // There is no thumbnail and at least 60 fixed bytes, so the middle is byte 30 or later, past
    // the 28 bytes of header and nonce. The header stays intact and the tag has to notice the
    // change.
    bytes[bytes.size() / 2] ^= 0x10;
    write_test_file(path, std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(read_design_file(path, key).error(), damaged_text);
    EXPECT_EQ(read_file_bytes(path).value(), bytes);
}

TEST(DesignFiles, LargeDesignsReadBackAndHugeFilesAreRefusedUnread) {
    const fs::path dir = fresh_test_dir();
    const DesignKey key = default_design_key();
    // A design past the small-record bound (a big thumbnail here) is still the program's own file.
    Bytes thumbnail(17u << 20);
    std::mt19937 random(7);
    // Pseudo-random bytes from a fixed seed: the same 17 MiB on each run.
    std::ranges::generate(thumbnail, [&] { return static_cast<unsigned char>(random()); });
    const std::string json = R"({"kind":"album-template","size":"30x30"})";
    const auto container = write_design_container(json, kind_album, thumbnail, key).value();
    const fs::path large = dir / "large.kqmau";
    // Written straight to disk, so the test is about reading and spares the base64 round trip that
    // write_design_file would need.
    write_test_file(large, std::string(container.begin(), container.end()));
    auto text = read_design_file(large, key);
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, json);
    EXPECT_EQ(album_size_of(large.string(), 1, key), "30x30");

    // A file beyond any design the program writes is refused by its size, before a read.
    const fs::path huge = dir / "huge.kqmau";
    write_test_file(huge, "");
    // Only the length matters, so the file is stretched instead of filled. It is one byte above
    // the bound of 272 MiB, which is 256 MiB of inflated text plus 16 MiB of room.
    fs::resize_file(huge, max_design_file_size + 1);
    EXPECT_EQ(read_design_file(huge, key).error(), "Không đọc được mẫu: vượt giới hạn 272 MiB");
    // The library's size lookup gives no size for such a file instead of an error.
    EXPECT_EQ(album_size_of(huge.string(), 1, key), std::nullopt);
}

TEST(DesignFiles, AReadOnlyFolderFailsAndKeepsNothing) {
    // Root is not held back by the permission bits, so the save would succeed and the test would
    // prove nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    const DesignKey key = default_design_key();
    const fs::path locked = fresh_test_dir() / "locked";
    fs::create_directories(locked);
    ::chmod(locked.c_str(), 0555);
    auto denied = write_design_file(design_request(locked, "a"), key);
    ::chmod(locked.c_str(), 0755);
    // The mode was put back before this fatal check; otherwise a failure would leave a read-only
    // folder behind for later clean-up.
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error(), "Lưu mẫu lỗi: " + os_error_text(EACCES));
    EXPECT_TRUE(folder_names(locked).empty());
}

// ---- the design library ----

void set_modified(const fs::path& path, std::int64_t seconds, long nanos = 0) {
    // Sets access and modification time alike. NOFOLLOW applies them to a link itself, not to its
    // target. A failed ASSERT here leaves this helper but does not stop the calling test.
    struct timespec times[2] = {{seconds, nanos}, {seconds, nanos}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Takes the thumbnail as raw text and encodes it, since the request wants base64. Seals with the
// default key and throws if the save fails. The answer is the path really written, which may carry
// a " (k)" suffix.
fs::path save(const fs::path& dir, const std::string& name, const std::string& kind, const std::string& json,
              std::optional<std::string> thumb = std::nullopt) {
    return write_design_file(
               {dir.string(), name, kind, json, thumb ? std::optional(base64_encode(to_bytes(*thumb))) : std::nullopt},
               default_design_key())
        .value();
}

// The pointer leads into the caller's vector and holds until that vector changes or goes away;
// null means that no entry has this id.
const DesignEntry* find_entry(const std::vector<DesignEntry>& entries, std::string_view id) {
    auto it = std::ranges::find(entries, id, &DesignEntry::id);
    return it == entries.end() ? nullptr : &*it;
}

TEST(DesignLibrary, ListsDesignsWithKindsCategoriesSizesAndThumbnails) {
    const fs::path base = fresh_test_dir();
    const fs::path root = base / "Mau";
    const fs::path thumbs = base / "thumbs";
    const DesignKey key = default_design_key();
    const fs::path album = save(root / "Cuoi" / "2024", "Wedding", "album", R"({"size":"30x30"})", "ALBUM-THUMB");
    const fs::path page = save(root, "Trang", "page", R"({"size":"20x20"})", "PAGE");
    save(root, "Chu", "typo", "{}");
    // Three folders below the root. The scan reaches two, as "Cuoi/2024" shows, so this design
    // must not be listed.
    save(root / "a" / "b" / "c", "deep", "album", "{}");
    // A size that is a number and not text counts as no size; the design itself is still listed.
    save(root, "nosize", "album", R"({"size":30})");
    write_test_file(root / "UPPER.KQMAU", "KQM");  // shorter than a header: an album, no size
    write_test_file(root / ".kqmau", "hidden");
    write_test_file(root / "Tet.albumtemplate", R"({"size":"25x25"})");
    write_test_file(root / "Tet.jpg", "j");
    write_test_file(root / "Xuan.albumtemplate", "{}");
    write_test_file(root / "Xuan.jpg", "j");
    write_test_file(root / "Xuan.png", "p");
    // A damaged album is still listed, with its header's kind, its thumbnail and no size.
    const fs::path damaged = save(root, "damaged", "page", "{}", "DMG");
    {
        auto bytes = read_file_bytes(damaged).value();
        // Changes the last byte of the tag, so the header and the thumbnail stay readable while
        // the container as a whole is refused.
        bytes.back() ^= 1;
        write_test_file(damaged, std::string(bytes.begin(), bytes.end()));
    }

    auto entries = scan_design_library(root.string(), thumbs, key).value();
    std::set<std::string> ids;
    for (const auto& e : entries) ids.insert(e.id);
    // Designs directly in the root take the root folder's own name, "Mau", as their category. The
    // extension in the id is lower case whatever the file has, as with UPPER. The deep design and
    // the nameless ".kqmau" are absent.
    EXPECT_EQ(ids, (std::set<std::string>{"Cuoi/2024/Wedding.kqmau", "Mau/Trang.kqmau", "Mau/Chu.kqmau",
                                          "Mau/nosize.kqmau", "Mau/UPPER.kqmau", "Mau/Tet.albumtemplate",
                                          "Mau/Xuan.albumtemplate", "Mau/damaged.kqmau"}));

    const DesignEntry* wedding = find_entry(entries, "Cuoi/2024/Wedding.kqmau");
    ASSERT_TRUE(wedding);
    EXPECT_EQ(wedding->category, "Cuoi/2024");
    EXPECT_EQ(wedding->name, "Wedding");
    EXPECT_EQ(wedding->kind, "album");
    EXPECT_EQ(wedding->path, album.string());
    EXPECT_EQ(wedding->size, "30x30");
    // The cached thumbnail is named after the first 10 digest bytes of the path (20 hex digits)
    // and the modification time. Saving the design again thus leads to a new file instead of a
    // stale picture.
    const auto digest = sha256(as_bytes(album.string()));
    const fs::path cached =
        thumbs / (hex(std::span(digest.data(), 10)) + "-" + std::to_string(wedding->modified) + ".jpg");
    EXPECT_EQ(wedding->thumbPath, cached.string());
    EXPECT_EQ(file_text(cached), "ALBUM-THUMB");

    EXPECT_EQ(find_entry(entries, "Mau/Trang.kqmau")->kind, "page");
    // The page's JSON does hold a size, but a size is listed for albums only.
    EXPECT_EQ(find_entry(entries, "Mau/Trang.kqmau")->size, std::nullopt);
    EXPECT_EQ(find_entry(entries, "Mau/Chu.kqmau")->kind, "typo");
    EXPECT_EQ(find_entry(entries, "Mau/Chu.kqmau")->thumbPath, std::nullopt);
    EXPECT_EQ(find_entry(entries, "Mau/nosize.kqmau")->size, std::nullopt);
    EXPECT_EQ(find_entry(entries, "Mau/UPPER.kqmau")->kind, "album");
    EXPECT_EQ(find_entry(entries, "Mau/UPPER.kqmau")->category, "Mau");
    EXPECT_EQ(find_entry(entries, "Mau/Tet.albumtemplate")->size, "25x25");
    EXPECT_EQ(find_entry(entries, "Mau/Tet.albumtemplate")->thumbPath, (root / "Tet.jpg").string());
    // Both a .jpg and a .png lie beside this template, and the .png wins. Such pictures are used
    // where they are, not copied to the cache.
    EXPECT_EQ(find_entry(entries, "Mau/Xuan.albumtemplate")->thumbPath, (root / "Xuan.png").string());
    const DesignEntry* broken = find_entry(entries, "Mau/damaged.kqmau");
    // Kind and thumbnail are taken without checking the tag, so a damaged design still shows in
    // the list.
    EXPECT_EQ(broken->kind, "page");
    ASSERT_TRUE(broken->thumbPath);
    EXPECT_EQ(file_text(*broken->thumbPath), "DMG");
    // Anything not ending in .jpg would be an unfinished cache write.
    for (const auto& name : folder_names(thumbs)) EXPECT_TRUE(name.ends_with(".jpg")) << "left behind: " << name;

    // After the cache is cleared the next scan writes the same files again.
    const auto cached_names = folder_names(thumbs);
    fs::remove_all(thumbs);
    ASSERT_TRUE(scan_design_library(root.string(), thumbs, key));
    // Path and modification time are unchanged, so the names must come out the same.
    EXPECT_EQ(folder_names(thumbs), cached_names);
    (void)page;
}

TEST(DesignLibrary, ThumbnailLengthBeyondTheFileGivesNoThumbnail) {
    const fs::path base = fresh_test_dir();
    const fs::path path = base / "lying.kqmau";
    std::string bytes = "KQMAU\x01P";
    bytes += std::string("\0\xff\xff\xff\x7f", 5);  // reserved, then a length near 2 GiB
    // The file has 7 + 5 + 100 = 112 bytes, while its length field says 0x7FFFFFFF, or 2147483647.
    bytes += std::string(100, 'x');
    write_test_file(path, bytes);
    EXPECT_EQ(design_thumbnail(base / "thumbs", path.string(), 1), std::nullopt);
    // The length is compared with the file before anything is prepared: not even the cache folder
    // is created.
    EXPECT_FALSE(fs::exists(base / "thumbs"));
    EXPECT_EQ(design_kind_of(path), "page");
}

TEST(DesignLibrary, NewestFirstThenByName) {
    const fs::path root = fresh_test_dir() / "root";
    for (const char* name : {"b", "ab", "a", "c"}) write_test_file(root / (std::string(name) + ".albumtemplate"), "{}");
    // Three files share one time to the nanosecond, so their order rests on the name alone.
    set_modified(root / "a.albumtemplate", 1000, 500'000'000);
    set_modified(root / "ab.albumtemplate", 1000, 500'000'000);
    set_modified(root / "b.albumtemplate", 1000, 500'000'000);
    set_modified(root / "c.albumtemplate", 2000);
    auto entries = scan_design_library(root.string(), std::nullopt, default_design_key()).value();
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    // "c" is newest and comes first; the other three follow by name, "a" before "ab" before "b".
    EXPECT_EQ(names, (std::vector<std::string>{"c", "a", "ab", "b"}));
    // Times are in milliseconds: 1000 s and 500,000,000 ns make 1,000,500.
    EXPECT_EQ(entries[1].modified, 1'000'500u);
    EXPECT_EQ(scan_design_library((root / "a.albumtemplate").string(), std::nullopt, default_design_key()).error(),
              "Không phải thư mục: " + (root / "a.albumtemplate").string());
}

// ---- the commands ----

TEST(DesignCommands, WriteReadAndScanWithTheConfiguredKey) {
    const fs::path base = fresh_test_dir();
    const fs::path config = base / "config" / "com.orvak.folioforge2";
    fs::create_directories(config);
    // A key other than the default, so the test can tell whether the commands really use the
    // setting.
    write_test_file(config / "store.json", R"({"designKey":")" + std::string(64, '1') + "\"}");
    ::chmod((config / "store.json").c_str(), 0600);
    ::setenv("XDG_CONFIG_HOME", (base / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (base / "data").c_str(), 1);

    // The environment is changed before the commands are registered and called, so they find the
    // test's configuration and data folders.
    CommandTable table;
    register_design_commands(table);
    CommandContext ctx;
    // Runs a command through its table entry, with arguments built against the command's own spec.
    // The check inside is EXPECT because gtest's fatal ASSERT needs a function returning void.
    auto call = [&](const char* name, Json args) {
        const Command* command = table.find(name);
        EXPECT_NE(command, nullptr) << name;
        return command->handler(Args(name, std::move(args), {}, command->spec), ctx);
    };
    const std::string json = R"({"kind":"album-template","size":"30x30"})";
    auto written = call("write_design_file", Json{{"dir", (base / "lib").string()},
                                                  {"name", "Cưới"},
                                                  {"kind", "album"},
                                                  {"json", json},
                                                  {"thumbB64", base64_encode(to_bytes("T"))}});
    ASSERT_TRUE(written) << written.error();
    // A command answers JSON text, so the path is a quoted JSON string and has to be parsed before
    // use.
    const std::string path = Json::parse(written->text).get<std::string>();
    EXPECT_EQ(path, (base / "lib" / "Cưới.kqmau").string());
    EXPECT_EQ(Json::parse(call("read_design_file", Json{{"path", path}})->text).get<std::string>(), json);
    // The configured key sealed it: the default key cannot read it.
    EXPECT_EQ(read_design_file(path, default_design_key()).error(), damaged_text);

    record_chosen_folder(base / "lib");  // the user picked it in the folder dialog
    auto scanned = call("scan_design_library", Json{{"root", (base / "lib").string()}});
    ASSERT_TRUE(scanned) << scanned.error();
    const Json list = Json::parse(scanned->text);
    ASSERT_EQ(list.size(), 1u);
    // The design lies directly in the root, so its category is the root folder's name, "lib".
    EXPECT_EQ(list[0]["id"], "lib/Cưới.kqmau");
    EXPECT_EQ(list[0]["size"], "30x30");
    EXPECT_TRUE(list[0]["thumbPath"].get<std::string>().starts_with(
        (base / "data" / "com.orvak.folioforge2" / "design-thumbs").string()));

    // Four characters are the right length for base64, but "@" is outside its alphabet.
    auto bad = call(
        "write_design_file",
        Json{{"dir", (base / "lib").string()}, {"name", "x"}, {"kind", "page"}, {"json", "{}"}, {"thumbB64", "@@@@"}});
    ASSERT_FALSE(bad);
    // The failed command left no "x.kqmau" and no temporary file beside the earlier design.
    EXPECT_EQ(folder_names(base / "lib"), std::vector<std::string>{"Cưới.kqmau"});
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace kalemo::design
