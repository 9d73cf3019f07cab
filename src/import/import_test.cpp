/*
 * Tests the import path from photo ids through decoding and stored records to the events streamed
 * to the page. Pictures are generated, encoded and sometimes damaged byte by byte, then loaded
 * through the same functions and commands the program uses. The record tests share a fixture that
 * gives each test its own folder for record files, which lets them count those files. Streamed
 * imports report from several threads into a recording channel, whose messages are read after the
 * command or batch has returned. The import generation is shared by the process, so the tests read
 * its current value and do not assume one.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "import/commands.hpp"
#include "import/decode.hpp"
#include "import/decoder_texts.hpp"
#include "import/import_batch.hpp"
#include "import/photo_record.hpp"
#include "import/test_photos.hpp"
#include "lib/encoding.hpp"
#include "lib/files.hpp"
#include "lib/process_state.hpp"
#include "lib/records.hpp"
#include "support/fifo_rescue.hpp"

namespace kalemo::import {
namespace {

namespace fs = std::filesystem;
using namespace kalemo::import::testing;

// Any two of these differ by at least 180 in some channel, so the tolerance of 40 used below
// absorbs JPEG loss without mistaking one for another.
constexpr Rgb red{220, 20, 20}, green{20, 200, 20}, blue{20, 20, 220}, white{250, 250, 250};

// Sets access and modification time to a whole second. A failed assertion here leaves this helper
// but not the calling test.
void set_mtime(const fs::path& p, std::time_t seconds) {
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

// Counts regular files directly inside the folder, each adding 1. A temporary file left behind
// would count as well, so an expected 1 also means nothing else remained.
std::size_t files_in(const fs::path& dir) {
    std::size_t n = 0;
    for (auto& e : fs::directory_iterator(dir)) n += e.is_regular_file();
    return n;
}

// ---- ids ----

// SipHash-1-3 with the key 00 01 … 0f over the messages 00 01 … (n-1), as
// published with the Rust standard library's hasher tests (bytes little-endian).
TEST(PathHash, MatchesPublishedSipHash13Vectors) {
    struct Vector {
        std::size_t length;
        std::uint64_t hash;
    };
    // The lengths sit around the hash's 8-byte words: nothing, a part of a word, one byte short of
    // a word, whole words, and a long message with a 7-byte tail.
    const Vector vectors[] = {
        {0, 0xabac0158050fc4dcULL},  {1, 0xc9f49bf37d57ca93ULL},  {7, 0xd3927d989bb11140ULL},
        {8, 0x369095118d299a8eULL},  {15, 0xd320d86d2a519956ULL}, {16, 0xcc4fdd1a7d908b66ULL},
        {63, 0x9d199062b7bbb3a8ULL},
    };
    // The key bytes are read lowest first: 00 to 07 form k0, which is why 07 stands at its high
    // end.
    const std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
    std::vector<unsigned char> message(64);
    for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<unsigned char>(i);
    for (const auto& v : vectors) {
        EXPECT_EQ(siphash13(std::span(message.data(), v.length), k0, k1), v.hash) << v.length;
        // Feeding one byte at a time must give the same result as one span, so the hash cannot
        // depend on how the input is split.
        SipHasher13 incremental(k0, k1);
        for (std::size_t i = 0; i < v.length; ++i) incremental.write_u8(message[i]);
        EXPECT_EQ(incremental.finish(), v.hash) << v.length;
    }
}

TEST(PathHash, IdsAreTheHashOfThePathAndOneFFByte) {
    // The closing 0xff cannot occur in UTF-8 text, so it marks the end of the path without being
    // mistaken for part of it.
    std::string bytes = std::string("/photos/a.jpg") + '\xff';
    const auto expected = siphash13(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    EXPECT_EQ(image_id_of("/photos/a.jpg"), "img_" + hex16(expected));
    // Paths are hashed as written: drive letter case and slash direction are not evened out, so
    // two spellings of one Windows path get two ids.
    auto ids = path_ids_of({"C:\\a.jpg", "c:/a.jpg"});
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(ids[0], ids[1]);
    // Four characters of "img_" and sixteen hex digits.
    EXPECT_EQ(ids[0].size(), 20u);
    EXPECT_TRUE(path_ids_of({}).empty());
}

// ---- decoding ----

TEST(Decoding, EveryOrientationComesOutUpright) {
    auto dir = fresh_dir("orient");
    struct Case {
        std::uint16_t o;
        Rgb tl, tr;
    };
    // Each row gives the top corners expected after turning. Orientation 6 needs a quarter turn
    // clockwise, which brings the stored bottom-left blue to the top left and the stored top-left
    // red to the top right.
    const Case cases[] = {{1, red, green}, {2, green, red}, {3, white, blue},  {4, blue, white},
                          {5, red, blue},  {6, blue, red},  {7, white, green}, {8, green, white}};
    const auto source = quadrants(64, 32, red, green, blue, white);
    for (const auto& c : cases) {
        auto path = dir / ("o" + std::to_string(c.o) + ".jpg");
        write_bytes(path, jpeg_with_exif(source, {.orientation = c.o}));
        auto img = load_oriented_image(path.string());
        ASSERT_TRUE(img) << img.error();
        // Orientations 5 to 8 include a quarter turn, so 64 × 32 becomes 32 × 64.
        const bool swapped = c.o >= 5;
        EXPECT_EQ(img->width, swapped ? 32u : 64u) << c.o;
        EXPECT_EQ(img->height, swapped ? 64u : 32u) << c.o;
        auto near = [](const std::uint8_t* p, Rgb e) {
            return std::abs(p[0] - e.r) < 40 && std::abs(p[1] - e.g) < 40 && std::abs(p[2] - e.b) < 40;
        };
        // Three bytes per pixel, row 2, column 2: for a width of 64 that is byte 3 × (2 × 64 + 2)
        // = 390. Sampling slightly inside the corner keeps clear of the edge.
        EXPECT_TRUE(near(img->pixels.data() + 3 * 2 * img->width + 6, c.tl)) << "top-left, orientation " << c.o;
        // The same row, third column from the right: column 61 when the width is 64.
        EXPECT_TRUE(near(img->pixels.data() + 3 * (2 * img->width + img->width - 3), c.tr))
            << "top-right, orientation " << c.o;
    }
}

TEST(Decoding, FormatsByExtensionAndTheirFailures) {
    auto dir = fresh_dir("formats");
    const auto img = quadrants(60, 40, red, green, blue, white);
    const auto jpeg = jpeg_with_exif(img);
    // A larger picture has more scan data, so cutting the file at two thirds leaves the header
    // readable and loses the end.
    const auto noisy = jpeg_with_exif(quadrants(600, 400, red, green, blue, white));
    write_bytes(dir / "a.png", vips_encode(img, ".png"));
    write_bytes(dir / "a.tif", vips_encode(img, ".tif"));
    write_bytes(dir / "a.webp", vips_encode(img, ".webp"));
    write_bytes(dir / "a.gif", vips_encode(img, ".gif"));
    write_bytes(dir / "cmyk.jpg", vips_encode(img, ".jpg", true));
    write_bytes(dir / "upper.JPG", jpeg);
    // The extension chooses the decoder, so JPEG bytes under a PNG name must fail as a bad PNG
    // instead of being recognised as a JPEG.
    write_bytes(dir / "jpeg-named.png", jpeg);
    write_bytes(dir / "empty.jpg", {});
    write_bytes(dir / "truncated.jpg", std::vector<unsigned char>(noisy.begin(), noisy.begin() + noisy.size() * 2 / 3));
    // The bytes are a sound JPEG, which shows that an extension outside the supported ones is
    // refused whatever the file holds.
    write_bytes(dir / "a.bmp", jpeg);
    const auto heif = vips_encode(img, ".heic");
    write_bytes(dir / "heif-named.jpg", heif);
    write_bytes(dir / "real.HEIC", heif);
    // A header that promises 20000 × 10000 pixels.
    auto huge = jpeg;
    // Looks for the baseline frame header, FF C0. Two length bytes and one precision byte follow
    // the marker, so the height is at offsets 5 and 6 and the width at 7 and 8, high byte first.
    // The search starts after the two-byte start marker, and its bound keeps offset 8 inside the
    // data.
    for (std::size_t i = 2; i + 8 < huge.size(); ++i)
        if (huge[i] == 0xff && huge[i + 1] == 0xc0) {
            huge[i + 5] = 10000 >> 8;
            huge[i + 6] = 10000 & 0xff;
            // 20000 is 0x4E20, stored as 4E 20. At three bytes per pixel the promised picture
            // needs 600,000,000 bytes, more than the 536,870,912 of 512 MiB, though the file
            // itself stays small.
            huge[i + 7] = 20000 >> 8;
            huge[i + 8] = 20000 & 0xff;
            break;
        }
    write_bytes(dir / "huge.jpg", huge);

    for (const char* name : {"a.png", "a.tif", "a.webp", "a.gif", "cmyk.jpg", "upper.JPG"}) {
        auto decoded = load_oriented_image((dir / name).string());
        ASSERT_TRUE(decoded) << name << ": " << decoded.error();
        EXPECT_EQ(decoded->width, 60u) << name;
        EXPECT_EQ(decoded->height, 40u) << name;
        // 7200 bytes: three channels without row padding, whatever the source format or colour
        // model.
        EXPECT_EQ(decoded->pixels.size(), 60u * 40u * 3u) << name;
    }
    // The HEIC cases below need real HEIF bytes, so a libvips without that encoder fails the test
    // here with a clear reason.
    ASSERT_FALSE(heif.empty()) << "libvips here cannot write HEIF";
    struct Failure {
        const char* name;
        std::string text;
    };
    const Failure failures[] = {
        {"real.HEIC", std::string(heic_refused)},
        {"missing.heif", std::string(heic_refused)},  // refused without opening
        {"heif-named.jpg", std::string(heic_refused)},
        {"jpeg-named.png", "Không phải file PNG"},
        {"empty.jpg", "Không phải file JPEG: file rỗng"},
        {"missing.jpg", "No such file or directory (os error 2)"},
        {"truncated.jpg", "File JPEG bị cắt cụt, thiếu phần cuối"},
        {"a.bmp", "Định dạng ảnh chưa hỗ trợ: .bmp"},
        {"huge.jpg", "Ảnh quá lớn: 20000 × 10000 cần hơn 512 MiB để giải mã"},
    };
    for (const auto& f : failures) {
        auto decoded = load_oriented_image((dir / f.name).string());
        ASSERT_FALSE(decoded) << f.name;
        EXPECT_EQ(decoded.error(), f.text) << f.name;
    }
}

// The decoders' English reasons reach the user in Vietnamese; one this table does not know
// keeps its own words behind a Vietnamese lead.
TEST(Decoding, DecoderReasonsAreTold) {
    // Several reasons carry details that vary from file to file, such as marker numbers or byte
    // counts, or a prefix naming the loader. The translation must hold for the kind of fault and
    // not for one exact sentence.
    const std::pair<const char*, const char*> cases[] = {
        {"Premature end of JPEG file", "File JPEG bị cắt cụt, thiếu phần cuối"},
        {"VipsJpeg: Premature end of JPEG file", "File JPEG bị cắt cụt, thiếu phần cuối"},
        {"Not a JPEG file: starts with 0x89 0x50", "Không phải file JPEG"},
        {"Corrupt JPEG data: bad Huffman code", "Dữ liệu JPEG bị hỏng: mã Huffman sai"},
        {"Corrupt JPEG data: found marker 0xd4 instead of RST3", "Dữ liệu JPEG bị hỏng: mất dấu khởi động lại"},
        {"Corrupt JPEG data: 3 extraneous bytes before marker 0xdb",
         "Dữ liệu JPEG bị hỏng: có byte thừa trước một dấu đoạn"},
        {"Unsupported JPEG process: SOF type 0xc3", "Kiểu nén JPEG này chưa được hỗ trợ"},
        {"Huffman table 0x01 was not defined", "Dữ liệu JPEG bị hỏng: thiếu bảng giải mã"},
        {"pngload: libpng read error", "Dữ liệu PNG bị hỏng"},
        {"VipsForeignLoad: \"/p/a.png\" is not a known file format", "Không nhận ra định dạng ảnh"},
        {"tiff2vips: read error", "Dữ liệu TIFF bị hỏng"},
        {"VipsSource: out of order read", "File ảnh bị cắt cụt"},
        {"frobnicated", "Không giải mã được ảnh (frobnicated)"},
    };
    for (const auto& [reason, text] : cases) EXPECT_EQ(decoder_reason_text(reason), text) << reason;
}

// A noisy picture, so that its entropy data is long enough to damage in the middle.
RgbImage noise(std::uint32_t w, std::uint32_t h) {
    // Width is widened before multiplying, so the byte count is not computed in 32 bits.
    RgbImage img{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 3)};
    std::uint32_t state = 12345;
    // A linear congruential generator with a fixed start gives the same picture on every run. The
    // top byte is taken because the low bits of such a generator repeat after short periods; the
    // unsigned product may wrap freely.
    for (auto& v : img.pixels) v = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 24);
    return img;
}

// Answers the position of the first match at or after `from`, or npos when there is none. `from`
// must not lie beyond the end of the data, so an npos result cannot be passed back in as a start.
std::size_t find_bytes(const std::vector<unsigned char>& data, std::initializer_list<unsigned char> what,
                       std::size_t from = 0) {
    auto it = std::search(data.begin() + static_cast<std::ptrdiff_t>(from), data.end(), what.begin(), what.end());
    return it == data.end() ? std::string::npos : static_cast<std::size_t>(it - data.begin());
}

// CMYK photos carry ink values: converting them as if C, M, Y were inverted
// R, G, B ignores black generation and gives a paler picture.
// A photo is read only from a regular file within the photo bound: a FIFO named .jpg never
// waits for a writer, and a JPEG padded into a sparse file is refused before it is read.
TEST(Decoding, OnlyRegularPhotoFilesWithinTheBoundAreRead) {
    auto dir = fresh_dir("decode-bounds");
    // An ordinary open of a FIFO for reading waits until someone opens it for writing, and nobody
    // does here.
    ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);
    write_bytes(dir / "huge.jpg", jpeg_with_exif(solid(16, 16, red)));
    // Growing the file adds a hole, so one byte over the bound costs hardly any disk space. Its
    // start is still a valid JPEG, which leaves the length as the reason for refusal.
    fs::resize_file(dir / "huge.jpg", read_limit::photo + 1);
    const std::pair<const char*, std::string> cases[] = {
        {"pipe.jpg", "không phải file thường"},
        {"huge.jpg", "vượt giới hạn 512 MiB"},
    };
    for (const auto& [name, error] : cases) {
        // The pipe is handed to the helper along with the load, because a decoder that did wait on
        // it would otherwise hold up the whole test run.
        auto photo = kalemo::testing::without_hanging_on({dir / "pipe.jpg"},
                                                         [&] { return load_oriented_image((dir / name).string()); });
        ASSERT_FALSE(photo) << name << " was decoded";
        EXPECT_EQ(photo.error(), error) << name;
    }
}

TEST(Decoding, CmykJpegsAreConvertedThroughAProfile) {
    auto dir = fresh_dir("cmyk");
    // Muted colours, including a dark grey, where the black ink carries much of the tone. Their
    // red values differ, which keeps the file names below distinct.
    const Rgb colours[] = {{180, 60, 50}, {40, 90, 160}, {90, 140, 70}, {60, 60, 60}};
    for (bool tagged : {false, true}) {
        for (const Rgb& c : colours) {
            const auto bytes = cmyk_jpeg(solid(32, 32, c), tagged);
            ASSERT_FALSE(bytes.empty());
            const auto path = dir / ((tagged ? "tagged-" : "untagged-") + std::to_string(c.r) + ".jpg");
            write_bytes(path, bytes);
            auto decoded = load_oriented_image(path.string());
            ASSERT_TRUE(decoded) << decoded.error();
            // The centre pixel of the 32 × 32 picture, away from the edges: (16 × 32 + 16) × 3 =
            // byte 1584.
            const std::uint8_t* p = decoded->pixels.data() + (16 * 32 + 16) * 3;
            const int error = std::max({std::abs(p[0] - c.r), std::abs(p[1] - c.g), std::abs(p[2] - c.b)});
            // The worst channel may be off by 8 levels at most. Tagged and untagged files are held
            // to the same limit, so a missing profile is no excuse for a paler picture.
            EXPECT_LE(error, 8) << (tagged ? "tagged" : "untagged") << " (" << int(c.r) << "," << int(c.g) << ","
                                << int(c.b) << ") came out (" << int(p[0]) << "," << int(p[1]) << "," << int(p[2])
                                << ")";
        }
    }
}

TEST(Decoding, DamagedJpegDataFailsWhileStrayBytesBetweenMarkersPass) {
    auto dir = fresh_dir("damaged");
    const auto img = noise(256, 256);
    const auto sound = jpeg_with_exif(img);
    // FF DA opens the scan; the compressed pixel data follows its short header.
    const std::size_t scan = find_bytes(sound, {0xff, 0xda});
    const std::size_t end = sound.size() - 2;  // the EOI marker
    ASSERT_NE(scan, std::string::npos);

    // A run of stuffed 0xFF bytes in the middle of the scan: all-ones bits are never a Huffman code.
    auto bad_code = sound;
    // In scan data a byte FF is written as FF 00, so these sixteen bytes reach the decoder as
    // eight FF bytes, or 64 one-bits in a row. The file keeps its length and its markers.
    for (std::size_t i = 0; i < 16; i += 2)
        bad_code[(scan + end) / 2 + i] = 0xff, bad_code[(scan + end) / 2 + i + 1] = 0;
    // A restart marker lost in transfer.
    auto restarts = vips_encode(img, ".jpg[restart_interval=2]");
    ASSERT_FALSE(restarts.empty());
    // Restart markers run from D0 to D7 in turn, so FF D3 is the fourth. The search starts at the
    // scan because the same two bytes could occur by chance in the tables before it.
    const std::size_t rst = find_bytes(restarts, {0xff, 0xd3}, find_bytes(restarts, {0xff, 0xda}));
    ASSERT_NE(rst, std::string::npos);
    auto lost_restart = restarts;
    // With both marker bytes gone, the decoder meets the next restart marker where it still
    // expects this one.
    lost_restart.erase(lost_restart.begin() + static_cast<std::ptrdiff_t>(rst),
                       lost_restart.begin() + static_cast<std::ptrdiff_t>(rst + 2));
    // Camera files: stray bytes before a header marker and padding before the end marker.
    auto stray_header = sound;
    const std::size_t dqt = find_bytes(stray_header, {0xff, 0xdb});
    // Three zero bytes in front of the quantisation table's marker belong to no segment, and the
    // decoder has to skip them to find the marker.
    stray_header.insert(stray_header.begin() + static_cast<std::ptrdiff_t>(dqt), {0x00, 0x00, 0x00});
    auto stray_end = sound;
    stray_end.insert(stray_end.end() - 2, {0x00, 0x00});

    // The rows refer to the vectors above without copying them. The undamaged restart file is the
    // control: it shows that the lost marker causes the failure, not the use of restart intervals.
    struct Case {
        const char* name;
        const std::vector<unsigned char>& bytes;
        bool damaged;
    } cases[] = {
        {"bad-code.jpg", bad_code, true},    {"lost-restart.jpg", lost_restart, true},
        {"restarts.jpg", restarts, false},   {"stray-header.jpg", stray_header, false},
        {"stray-end.jpg", stray_end, false},
    };
    for (const Case& c : cases) {
        write_bytes(dir / c.name, c.bytes);
        auto decoded = load_oriented_image((dir / c.name).string());
        // The start of the message is enough, since the two kinds of damage may be explained in
        // different words after it.
        if (c.damaged) {
            ASSERT_FALSE(decoded) << c.name;
            EXPECT_TRUE(decoded.error().starts_with("Dữ liệu JPEG bị hỏng")) << c.name << ": " << decoded.error();
        } else {
            ASSERT_TRUE(decoded) << c.name << ": " << decoded.error();
            EXPECT_EQ(decoded->width, 256u) << c.name;
        }
    }
}

// ---- records ----

class Records : public ::testing::Test {
protected:
    // The folder carries the test's name, so no test finds another's records. The record folder is
    // set for the process and not passed to each build, so every test must point it at its own
    // folder before building a record.
    void SetUp() override {
        dir = fresh_dir(std::string("records-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        thumbs = dir / "photo-thumbs";
        init_photo_thumbs_dir(thumbs);
    }
    fs::path dir, thumbs;
};

TEST_F(Records, SizesCaptureTimesThumbnailAndBlackAndWhite) {
    // Both dates are present and differ, to show that the original capture time wins over the
    // general one.
    write_bytes(dir / "turned.jpg", jpeg_with_exif(quadrants(400, 300, red, green, blue, white),
                                                   {.orientation = 6,
                                                    .date_time_original = "2021:05:06 07:08:09",
                                                    .date_time = "2000:01:01 00:00:00"}));
    write_bytes(dir / "small.jpg", jpeg_with_exif(solid(200, 100, red), {.date_time = "2019:12:31 23:59:58"}));
    // The date has slashes and single digits, not the form EXIF prescribes, so it cannot be
    // rewritten like the others and is expected back as it stands, in quotes.
    write_bytes(dir / "grey.jpg",
                jpeg_with_exif(solid(50, 50, {128, 128, 128}), {.date_time_original = "2021/05/06 7:8:9"}));
    write_bytes(dir / "plain.jpg", jpeg_with_exif(solid(50, 50, {0, 0, 0})));
    // This photo has no EXIF date, so its capture time comes from the file's modification time,
    // which is fixed here.
    set_mtime(dir / "plain.jpg", 1600000000);

    auto turned = build_image_meta((dir / "turned.jpg").string());
    ASSERT_TRUE(turned) << turned.error();
    EXPECT_EQ(turned->width, 300u);
    EXPECT_EQ(turned->height, 400u);
    // 300 / 400 is exactly representable as a float, so plain equality is sound; the same goes for
    // 2.0 below.
    EXPECT_EQ(turned->ratio, 0.75f);
    EXPECT_EQ(turned->capturedAt, "2021-05-06 07:08:09");
    EXPECT_EQ(turned->name, "turned.jpg");
    EXPECT_EQ(turned->id, image_id_of((dir / "turned.jpg").string()));
    // The thumbnail's long edge is 320: 400 × 0.8 = 320 and 300 × 0.8 = 240, measured after the
    // photo is turned upright.
    EXPECT_EQ(data_uri_jpeg_size(turned->thumb), std::make_pair(240, 320));
    EXPECT_FALSE(turned->isBw);

    auto small = build_image_meta((dir / "small.jpg").string());
    ASSERT_TRUE(small) << small.error();
    EXPECT_EQ(small->capturedAt, "2019-12-31 23:59:58");                    // DateTime when DateTimeOriginal is missing
    EXPECT_EQ(data_uri_jpeg_size(small->thumb), std::make_pair(320, 160));  // enlarged
    EXPECT_EQ(small->ratio, 2.0f);

    auto grey = build_image_meta((dir / "grey.jpg").string());
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->capturedAt, "\"2021/05/06 7:8:9\"");
    EXPECT_TRUE(grey->isBw);

    auto plain = build_image_meta((dir / "plain.jpg").string());
    ASSERT_TRUE(plain);
    std::time_t t = 1600000000;
    std::tm tm{};
    // The expected text is built in the machine's local time zone, as the record's is, so the test
    // passes in any zone.
    localtime_r(&t, &tm);
    char expected[32];
    std::strftime(expected, sizeof expected, "%Y-%m-%d %H:%M:%S", &tm);
    EXPECT_EQ(plain->capturedAt, expected);
    EXPECT_TRUE(plain->isBw);  // all black
}

// GIMP, digiKam and many cameras write comment, JFIF and XMP segments ahead of the EXIF one.
TEST_F(Records, ExifIsFoundBehindOtherSegments) {
    // The length is given because the payload holds zero bytes, at which a plain string literal
    // would end: five bytes of name, two of version, one of unit, four of density and two of
    // thumbnail size.
    const std::string jfif("JFIF\0\x01\x02\0\0\x01\0\x01\0\0", 14);
    // XMP shares marker E1 with EXIF, so the reader has to tell them apart by the text that opens
    // the payload and go on past this one.
    const std::string xmp =
        std::string("http://ns.adobe.com/xap/1.0/") + '\0' + "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
    struct Layout {
        const char* name;
        std::vector<std::pair<std::uint8_t, std::string>> before_exif;  // outermost last
    } layouts[] = {
        {"comment", {{0xfe, "Created with GIMP"}}},
        {"jfif", {{0xe0, jfif}}},
        {"xmp", {{0xe1, xmp}}},
        {"jfif-comment-xmp", {{0xe1, xmp}, {0xfe, "digiKam"}, {0xe0, jfif}}},
    };
    const auto source = jpeg_with_exif(quadrants(400, 300, red, green, blue, white),
                                       {.orientation = 6, .date_time_original = "2021:05:06 07:08:09"});
    for (const Layout& layout : layouts) {
        auto bytes = source;
        // Each segment is put ahead of the ones before it, so the last in the list stands first in
        // the file. In the combined layout the order becomes JFIF, comment, XMP, EXIF.
        for (const auto& [marker, payload] : layout.before_exif) bytes = with_leading_segment(bytes, marker, payload);
        const auto path = dir / (std::string(layout.name) + ".jpg");
        write_bytes(path, bytes);
        // The file's time lies in 2020 and the EXIF date in 2021, so falling back to the file's
        // time would show up as a wrong capture date.
        set_mtime(path, 1600000000);

        const ExifInfo exif = read_exif_info(path.string());
        EXPECT_EQ(exif.orientation, 6) << layout.name;
        EXPECT_EQ(exif.captured, "2021-05-06 07:08:09") << layout.name;
        auto meta = build_image_meta(path.string());
        ASSERT_TRUE(meta) << layout.name << ": " << meta.error();
        EXPECT_EQ(std::make_pair(meta->width, meta->height), std::make_pair(300u, 400u)) << layout.name;
        EXPECT_EQ(meta->capturedAt, "2021-05-06 07:08:09") << layout.name;
    }
}

// A record is rebuilt from its photo, so writing one must not wait for the disk: an import
// of a thousand photos would otherwise sync a thousand times. A project save still syncs.
TEST_F(Records, RecordFilesAreWrittenWithoutSyncing) {
    write_bytes(dir / "p.jpg", jpeg_with_exif(solid(40, 30, red)));
    // The count runs for the whole process, so the test compares differences and not absolute
    // values.
    const auto before = synced_write_count();
    ASSERT_TRUE(build_image_meta((dir / "p.jpg").string()));
    // A record must really have been written, or the unchanged count below would prove nothing.
    ASSERT_EQ(files_in(thumbs), 1u);
    EXPECT_EQ(synced_write_count(), before);
    // The counterpart: one synced write moves the count by exactly one, which shows that it does
    // register syncs.
    ASSERT_TRUE(atomic_write(dir / "a.album", std::string_view("{}")));
    EXPECT_EQ(synced_write_count(), before + 1);
}

TEST_F(Records, CacheHitsMissesAndForeignRecords) {
    auto photo = dir / "p.jpg";
    auto bytes = jpeg_with_exif(quadrants(80, 60, red, green, blue, white));
    write_bytes(photo, bytes);
    set_mtime(photo, 1500000000);
    auto first = build_image_meta(photo.string());
    ASSERT_TRUE(first);
    ASSERT_EQ(files_in(thumbs), 1u);

    // Same size and time: answered from the record file, the pixels are not read.
    std::vector<unsigned char> garbage(bytes.size(), 0x55);
    write_bytes(photo, garbage);
    set_mtime(photo, 1500000000);
    auto again = build_image_meta(photo.string());
    ASSERT_TRUE(again) << again.error();
    // Comparing the whole JSON covers every stored field at once, the thumbnail included.
    EXPECT_EQ(to_json(*again), to_json(*first));

    // A new time is a new key: decoded again (and here it fails), old record kept.
    set_mtime(photo, 1500000001);
    EXPECT_FALSE(build_image_meta(photo.string()));
    write_bytes(photo, bytes);
    set_mtime(photo, 1500000002);
    ASSERT_TRUE(build_image_meta(photo.string()));
    // Three times were tried and two records exist: the failed decode stored nothing, and the
    // first record was not removed when the photo's time changed.
    EXPECT_EQ(files_in(thumbs), 2u);

    // A record file of another path, or one that does not parse, is a miss and is replaced.
    struct stat st {};
    ASSERT_EQ(stat(photo.c_str(), &st), 0);
    // Rebuilds the record's file name as the program does: path, size and modification time in
    // nanoseconds are hashed and written as hex. The seconds are widened before multiplying, so
    // 1500000002 s becomes 1500000002000000000 ns in the key's wide type.
    auto key_file =
        thumbs /
        (hex16(record_key(photo.string(), static_cast<std::uint64_t>(st.st_size),
                          static_cast<unsigned __int128>(st.st_mtim.tv_sec) * 1000000000u + st.st_mtim.tv_nsec)) +
         ".json");
    ASSERT_TRUE(fs::exists(key_file));
    // First a well-formed record that names another path, as a hash collision could leave, then
    // text that is not JSON. The false width of 1 would come through if the first were believed.
    for (std::string stored : {[&] {
                                   ImageMeta other = *first;
                                   other.path = "/elsewhere/p.jpg";
                                   other.width = 1;
                                   return to_json(other);
                               }(),
                               std::string("{not json")}) {
        write_bytes(key_file, std::vector<unsigned char>(stored.begin(), stored.end()));
        auto fresh = build_image_meta(photo.string());
        ASSERT_TRUE(fresh);
        EXPECT_EQ(fresh->width, 80u);
        // The file is read back to show that the bad record was replaced under the same key, not
        // just passed over.
        auto rewritten = parse_record<ImageMeta>(read_file_text(key_file).value());
        ASSERT_TRUE(rewritten);
        EXPECT_EQ(rewritten->path, photo.string());
    }
}

TEST_F(Records, ConcurrentBuildsLeaveOneWholeRecord) {
    auto photo = dir / "same.jpg";
    write_bytes(photo, jpeg_with_exif(quadrants(300, 200, red, green, blue, white)));
    std::vector<std::thread> threads;
    // Eight threads build the same photo, so all of them may miss and write the same record file
    // at once. Each must succeed whichever write comes last.
    for (int i = 0; i < 8; ++i) threads.emplace_back([&] { EXPECT_TRUE(build_image_meta(photo.string())); });
    for (auto& t : threads) t.join();
    ASSERT_EQ(files_in(thumbs), 1u);
    auto entry = *fs::directory_iterator(thumbs);
    // One file that parses means that no writer left a half-written record or a temporary file
    // beside it.
    EXPECT_TRUE(parse_record<ImageMeta>(read_file_text(entry.path()).value()));
}

// ---- streamed import ----

struct RecordingChannel : Channel {
    // Guards `messages`, because import workers send from several threads at once.
    std::mutex mutex;
    std::vector<Json> messages;
    // Optional. It may run on several threads at the same time, so a callback has to do its own
    // locking.
    std::function<void(const Json&)> on_message;
    // The lock covers just the append; the callback runs after it is released, so a slow callback
    // does not hold up other senders. The batch swallows exceptions thrown here, so a message that
    // fails to parse would show as one missing from the list.
    void send(JsonText message) override {
        auto value = Json::parse(message.text);
        {
            std::lock_guard lock(mutex);
            messages.push_back(value);
        }
        if (on_message) on_message(value);
    }
    // Reads without the lock, so call it once the batch has returned and no worker is sending.
    std::vector<std::string> kinds() {
        std::vector<std::string> k;
        for (auto& m : messages) k.push_back(m["kind"]);
        return k;
    }
};

// Runs one import command as the page would, on a fresh command table. `name` must be a registered
// command, as the lookup is not checked. The opener gives out the same channel whatever number the
// arguments carry; commands that send no events can leave the channel null.
CommandResult call(const char* name, Json args, std::shared_ptr<RecordingChannel> channel = nullptr) {
    CommandTable table;
    register_import_commands(table);
    CommandContext ctx;
    ChannelOpener open = [channel](std::uint64_t) -> ChannelPtr { return channel; };
    return table.find(name)->handler(Args(name, std::move(args), open), ctx);
}

TEST_F(Records, ADamagedPhotoIsReportedAsFailed) {
    auto sound = jpeg_with_exif(noise(128, 128));
    auto damaged = sound;
    // Halfway between the start of the scan and the end of the file, so the damage falls in the
    // compressed data and the headers stay readable.
    const std::size_t middle = (find_bytes(sound, {0xff, 0xda}) + sound.size()) / 2;
    for (std::size_t i = 0; i < 16; i += 2) damaged[middle + i] = 0xff, damaged[middle + i + 1] = 0;
    write_bytes(dir / "sound.jpg", sound);
    write_bytes(dir / "damaged.jpg", damaged);
    auto channel = std::make_shared<RecordingChannel>();
    auto answer = call(
        "import_files",
        {{"paths", {(dir / "damaged.jpg").string(), (dir / "sound.jpg").string()}}, {"onEvent", {{"__kfChannel", 1}}}},
        channel);
    ASSERT_TRUE(answer);
    bool reported = false;
    // The two photos are imported in parallel and may report in either order, so the failure is
    // looked up by its kind and not by its position.
    for (auto& m : channel->messages)
        if (m["kind"] == "failed") {
            EXPECT_EQ(m["path"], (dir / "damaged.jpg").string());
            EXPECT_TRUE(m["error"].get<std::string>().starts_with("Dữ liệu JPEG bị hỏng")) << m["error"];
            reported = true;
        }
    EXPECT_TRUE(reported);
    // The final message counts both outcomes: one damaged photo does not stop the other.
    EXPECT_EQ(channel->messages.back()["ok"], 1);
    EXPECT_EQ(channel->messages.back()["failed"], 1);
}

TEST_F(Records, ImportFilesStreamsEventsInOrder) {
    write_bytes(dir / "a.jpg", jpeg_with_exif(solid(40, 30, red)));
    write_bytes(dir / "b.txt", {'x'});
    auto channel = std::make_shared<RecordingChannel>();
    // Three paths go in but the total is 2: the text file is dropped before counting. The HEIC
    // file does not exist, yet it counts as a photo and fails with the HEIC refusal instead of a
    // missing-file error.
    auto paths = Json::array({(dir / "a.jpg").string(), (dir / "b.txt").string(), (dir / "c.HEIC").string()});
    auto answer = call("import_files", {{"paths", paths}, {"onEvent", {{"__kfChannel", 1}}}}, channel);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->text, "null");
    ASSERT_EQ(channel->messages.size(), 4u);
    EXPECT_EQ(channel->messages.front().dump(), R"({"kind":"started","total":2})");
    EXPECT_EQ(channel->messages.back().dump(), R"({"kind":"done","ok":1,"failed":1})");
    // A set, because either photo may finish first; the start and end messages alone have fixed
    // places.
    std::set<std::string> middle;
    for (int i = 1; i <= 2; ++i) middle.insert(channel->messages[i]["kind"]);
    EXPECT_EQ(middle, (std::set<std::string>{"image", "failed"}));
    for (int i = 1; i <= 2; ++i)
        if (channel->messages[i]["kind"] == "failed")
            EXPECT_EQ(channel->messages[i]["error"], std::string(heic_refused));
        else
            EXPECT_EQ(channel->messages[i]["id"], image_id_of((dir / "a.jpg").string()));

    auto none = std::make_shared<RecordingChannel>();
    // With no photo among the paths the page still gets a start and an end, so it is not left
    // waiting.
    ASSERT_TRUE(call("import_files", {{"paths", Json::array({"x.txt"})}, {"onEvent", {{"__kfChannel", 2}}}}, none));
    EXPECT_EQ(none->kinds(), (std::vector<std::string>{"started", "done"}));
    EXPECT_EQ(none->messages.back()["ok"], 0);
}

TEST_F(Records, CancelSkipsPhotosNotYetBegun) {
    std::vector<std::string> paths;
    const auto bytes = jpeg_with_exif(quadrants(320, 240, red, green, blue, white));
    // Two hundred photos are far more than are decoded at once, so many have not begun when the
    // first result arrives.
    for (int i = 0; i < 200; ++i) {
        auto p = dir / ("p" + std::to_string(i) + ".jpg");
        write_bytes(p, bytes);
        paths.push_back(p.string());
    }
    RecordingChannel channel;
    std::once_flag once;
    channel.on_message = [&](const Json& m) {
        // Raising the generation is how a cancel is signalled. Several workers may report images
        // at the same moment, and call_once makes sure that it moves by one step.
        if (m["kind"] == "image") std::call_once(once, [] { import_generation().fetch_add(1); });
    };
    run_import_batch(paths, channel, import_generation().load());
    auto kinds = channel.kinds();
    ASSERT_GE(kinds.size(), 3u);
    EXPECT_EQ(kinds.front(), "started");
    EXPECT_EQ(kinds.back(), "done");
    // All messages but the first and the last.
    const std::size_t photo_events = kinds.size() - 2;
    // Photos already being decoded at the cancel still finish and report, so the exact number
    // varies between runs; it just has to stay below 200.
    EXPECT_LT(photo_events, paths.size());
    // Skipped photos count neither as imported nor as failed, so the two totals add up to the
    // events sent.
    EXPECT_EQ(channel.messages.back()["ok"].get<std::size_t>() + channel.messages.back()["failed"].get<std::size_t>(),
              photo_events);

    // A cancel before the batch reaches any photo: the full total, then nothing done.
    RecordingChannel late;
    // Taken before the generation moves on, so the batch starts with a value that is already out
    // of date and each photo is skipped at its first check.
    const auto stale = import_generation().load();
    import_generation().fetch_add(1);
    run_import_batch(paths, late, stale);
    EXPECT_EQ(late.messages.front().dump(), R"({"kind":"started","total":200})");
    EXPECT_EQ(late.messages.back().dump(), R"({"kind":"done","ok":0,"failed":0})");
    EXPECT_EQ(late.messages.size(), 2u);
}

TEST_F(Records, FolderImportWalksInNameOrderWithoutFollowingLinks) {
    fs::create_directories(dir / "in" / "sub");
    fs::create_directories(dir / "elsewhere");
    const auto bytes = jpeg_with_exif(solid(20, 20, green));
    write_bytes(dir / "in" / "b.JPG", bytes);
    write_bytes(dir / "in" / "a.png", vips_encode(solid(20, 20, green), ".png"));
    write_bytes(dir / "in" / "sub" / "c.jpeg", bytes);
    write_bytes(dir / "in" / "notes.txt", {'x'});
    write_bytes(dir / "elsewhere" / "d.jpg", bytes);
    // Both links lead to the same outside photo, one through a folder and one directly. Following
    // either would add a fourth path to the list.
    fs::create_directory_symlink(dir / "elsewhere", dir / "in" / "link");
    fs::create_symlink(dir / "elsewhere" / "d.jpg", dir / "in" / "d-link.jpg");

    const auto in = (dir / "in").string();
    // The subfolder is entered at its own place in the name order, after b.JPG. The upper-case
    // extension is accepted, and the text file is left out.
    EXPECT_EQ(list_image_files(in), (std::vector<std::string>{in + "/a.png", in + "/b.JPG", in + "/sub/c.jpeg"}));
    EXPECT_TRUE(list_image_files((dir / "missing").string()).empty());

    auto channel = std::make_shared<RecordingChannel>();
    ASSERT_TRUE(call("import_folder", {{"path", in}, {"onEvent", {{"__kfChannel", 1}}}}, channel));
    EXPECT_EQ(channel->messages.front().dump(), R"({"kind":"started","total":3})");
    EXPECT_EQ(channel->messages.back().dump(), R"({"kind":"done","ok":3,"failed":0})");

    auto refused = std::make_shared<RecordingChannel>();
    auto file = (dir / "in" / "b.JPG").string();
    auto answer = call("import_folder", {{"path", file}, {"onEvent", {{"__kfChannel", 1}}}}, refused);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Không phải thư mục: " + file);
    // The path is checked before anything is sent, so the page gets an error answer and no start
    // message that would lack its end.
    EXPECT_TRUE(refused->messages.empty());
}

TEST_F(Records, ReloadImageAnswersTheStoredRecord) {
    write_bytes(dir / "r.jpg", jpeg_with_exif(solid(30, 20, blue)));
    auto first = call("reload_image", {{"path", (dir / "r.jpg").string()}});
    ASSERT_TRUE(first);
    auto second = call("reload_image", {{"path", (dir / "r.jpg").string()}});
    ASSERT_TRUE(second);
    // The photo is unchanged between the calls, so the two answers must match to the last
    // character, id and thumbnail included.
    EXPECT_EQ(first->text, second->text);
    // A missing photo is reported in the operating system's words, not as a decoding failure.
    EXPECT_EQ(call("reload_image", {{"path", (dir / "gone.jpg").string()}}).error(),
              "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace kalemo::import
