/*
 * Makes pictures for tests in memory and encodes them. Flat-coloured pixel buffers go either
 * through encode_jpeg, where EXIF or another marker segment can then be spliced in as raw bytes,
 * or through libvips for the remaining formats and CMYK. Segments go in at byte 2, right after the
 * SOI, so the one added last comes first in the file. The two libvips encoders start with
 * ensure_image_library and turn a thrown VError into an empty vector.
 */
#include "import/test_photos.hpp"

#include <turbojpeg.h>
#include <vips/vips8>

#include <cstdlib>
#include <fstream>

#include "import/decode.hpp"
#include "import/jpeg_uri.hpp"
#include "support/test_dir.hpp"
#include "lib/encoding.hpp"

namespace kalemo::import::testing {

namespace fs = std::filesystem;

RgbImage quadrants(std::uint32_t w, std::uint32_t h, Rgb tl, Rgb tr, Rgb bl, Rgb br) {
    // Widened before multiplying, so the byte count is not computed in 32 bits.
    RgbImage img{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 3)};
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            // Halves round down, so an odd middle row or column goes to the bottom or right: at w
            // = 5, columns 0-1 are left and 2-4 right.
            Rgb c = y < h / 2 ? (x < w / 2 ? tl : tr) : (x < w / 2 ? bl : br);
            auto* p = img.pixels.data() + (static_cast<std::size_t>(y) * w + x) * 3;
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    return img;
}

RgbImage solid(std::uint32_t w, std::uint32_t h, Rgb colour) { return quadrants(w, h, colour, colour, colour, colour); }

namespace {

// A little-endian TIFF structure as EXIF stores it.
struct TiffWriter {
    std::vector<unsigned char> out;
    // Low byte first: 0x0112 is stored as 12 01.
    void u16(std::uint16_t v) {
        out.push_back(v & 0xff);
        out.push_back(v >> 8);
    }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back((v >> (8 * i)) & 0xff);
    }
    // Overwrites four bytes already written; `at` + 3 must lie inside `out`.
    void put_u32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = (v >> (8 * i)) & 0xff;
    }
};

struct Entry {
    std::uint16_t tag;
    std::uint16_t type;  // 2 ASCII, 3 SHORT, 4 LONG
    std::string ascii;
    std::uint32_t number = 0;
};

// Writes one directory at the writer's end; returns where each LONG entry's value sits.
std::vector<std::size_t> write_ifd(TiffWriter& w, const std::vector<Entry>& entries) {
    const std::size_t start = w.out.size();
    // Strings are stored behind the directory: 2 bytes of count, 12 per entry, 4 for the
    // next-directory offset. Two entries starting at 8 put the first string at 8 + 2 + 24 + 4 =
    // 38.
    std::size_t data = start + 2 + entries.size() * 12 + 4;
    w.u16(static_cast<std::uint16_t>(entries.size()));
    std::vector<std::size_t> value_at;
    std::vector<unsigned char> tail;
    for (const auto& e : entries) {
        w.u16(e.tag);
        w.u16(e.type);
        if (e.type == 2) {
            // The count includes the closing NUL but not the padding below: 19 characters give 20.
            w.u32(static_cast<std::uint32_t>(e.ascii.size() + 1));
            w.u32(static_cast<std::uint32_t>(data + tail.size()));
            tail.insert(tail.end(), e.ascii.begin(), e.ascii.end());
            tail.push_back(0);
            // Keeps the next string on an even offset.
            if (tail.size() % 2) tail.push_back(0);
        } else {
            w.u32(1);
            // SHORT entries add a position too, so the result follows the order of all non-ASCII
            // entries.
            value_at.push_back(w.out.size());
            if (e.type == 3) {
                w.u16(static_cast<std::uint16_t>(e.number));
                // A SHORT fills only the first half of the four-byte value field; the zeros keep
                // the entry at 12 bytes.
                w.u16(0);
            } else
                w.u32(e.number);
        }
    }
    // A next-directory offset of 0 ends the chain.
    w.u32(0);
    w.out.insert(w.out.end(), tail.begin(), tail.end());
    return value_at;
}

}  // namespace

std::vector<unsigned char> jpeg_with_exif(const RgbImage& image, const ExifTags& tags, int quality) {
    auto jpeg = encode_jpeg(image, quality).value();
    if (!tags.orientation && !tags.date_time_original && !tags.date_time) return jpeg;

    // Offsets inside the TIFF block count from its "II", so it is built in its own buffer and
    // wrapped in APP1 afterwards.
    TiffWriter w;
    w.out = {'I', 'I', 42, 0};
    w.u32(8);
    std::vector<Entry> ifd0;
    if (tags.orientation) ifd0.push_back({0x0112, 3, "", *tags.orientation});
    if (tags.date_time) ifd0.push_back({0x0132, 2, *tags.date_time});
    // Added last, which keeps the tags ascending and makes this entry's position longs.back(). Its
    // target is known only once IFD0 is written, so 0 is overwritten below.
    if (tags.date_time_original) ifd0.push_back({0x8769, 4, "", 0});
    auto longs = write_ifd(w, ifd0);
    if (tags.date_time_original) {
        // The next directory starts at the current end, so this must run just before write_ifd.
        // With only date_time_original set, IFD0 spans bytes 8 to 25 and the value at 18 becomes
        // 26.
        w.put_u32(longs.back(), static_cast<std::uint32_t>(w.out.size()));
        write_ifd(w, {{0x9003, 2, *tags.date_time_original}});
    }
    std::vector<unsigned char> app1 = {0xff, 0xe1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    app1.insert(app1.end(), w.out.begin(), w.out.end());
    // A JPEG segment length counts its own two bytes but not the two marker bytes, and is stored
    // high byte first.
    const std::size_t length = app1.size() - 2;
    app1[2] = static_cast<unsigned char>(length >> 8);
    app1[3] = static_cast<unsigned char>(length & 0xff);
    jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
    return jpeg;
}

std::vector<unsigned char> with_leading_segment(std::vector<unsigned char> jpeg, std::uint8_t marker,
                                                const std::string& payload) {
    // An empty payload gives length 2; the two-byte field allows at most 65533 payload bytes.
    const std::size_t length = payload.size() + 2;
    std::vector<unsigned char> segment = {0xff, marker, static_cast<unsigned char>(length >> 8),
                                          static_cast<unsigned char>(length & 0xff)};
    segment.insert(segment.end(), payload.begin(), payload.end());
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

std::vector<unsigned char> vips_encode(const RgbImage& image, const std::string& suffix, bool cmyk) {
    ensure_image_library();
    try {
        // libvips reads the pixels in place without copying, so `image` must outlive the write
        // below.
        auto v = vips::VImage::new_from_memory(const_cast<std::uint8_t*>(image.pixels.data()), image.pixels.size(),
                                               static_cast<int>(image.width), static_cast<int>(image.height), 3,
                                               VIPS_FORMAT_UCHAR);
        v = v.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        if (cmyk) v = v.colourspace(VIPS_INTERPRETATION_CMYK);
        void* buf = nullptr;
        size_t size = 0;
        v.write_to_buffer(suffix.c_str(), &buf, &size);
        std::vector<unsigned char> out(static_cast<unsigned char*>(buf), static_cast<unsigned char*>(buf) + size);
        // The buffer was allocated by libvips through GLib and belongs to the caller.
        g_free(buf);
        return out;
    } catch (const vips::VError&) {
        // libvips collects messages in a shared error buffer; clearing it keeps this failure out
        // of later reports.
        vips_error_clear();
        return {};
    }
}

std::vector<unsigned char> cmyk_jpeg(const RgbImage& image, bool embed_profile) {
    ensure_image_library();
    try {
        auto v = vips::VImage::new_from_memory(const_cast<std::uint8_t*>(image.pixels.data()), image.pixels.size(),
                                               static_cast<int>(image.width), static_cast<int>(image.height), 3,
                                               VIPS_FORMAT_UCHAR);
        v = v.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        // Converts through a real ICC profile and attaches it, unlike the plain colourspace call
        // in vips_encode.
        v = v.icc_export(vips::VImage::option()->set("output_profile", "cmyk"));
        void* buf = nullptr;
        size_t size = 0;
        // Stripping drops the profile with the other metadata, while the pixels stay CMYK.
        v.write_to_buffer(".jpg", &buf, &size, vips::VImage::option()->set("Q", 95)->set("strip", !embed_profile));
        std::vector<unsigned char> out(static_cast<unsigned char*>(buf), static_cast<unsigned char*>(buf) + size);
        g_free(buf);
        return out;
    } catch (const vips::VError&) {
        vips_error_clear();
        return {};
    }
}

// Replaces earlier content; the folder must exist, as ofstream creates none.
void write_bytes(const fs::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

fs::path fresh_dir(const std::string& name) { return kalemo::testing::fresh_test_dir(name); }

// Gives {-1, -1} for another prefix, undecodable base64 or an unreadable JPEG header.
std::pair<int, int> data_uri_jpeg_size(const std::string& uri) {
    const std::string prefix = "data:image/jpeg;base64,";
    if (uri.rfind(prefix, 0) != 0) return {-1, -1};
    auto bytes = base64_decode(std::string_view(uri).substr(prefix.size()));
    if (!bytes) return {-1, -1};
    tjhandle h = tjInitDecompress();
    int w = -1, ht = -1, ss = 0, cs = 0;
    // Only the header is parsed, so no pixels are decompressed.
    if (tjDecompressHeader3(h, bytes->data(), static_cast<unsigned long>(bytes->size()), &w, &ht, &ss, &cs) != 0)
        w = ht = -1;
    tjDestroy(h);
    return {w, ht};
}

}  // namespace kalemo::import::testing
