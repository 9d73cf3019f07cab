/*
 * Steps through a JPEG's marker segments by their length fields and hands each payload to a
 * callback, through which the two lookups below find EXIF data and the colour profile. Payloads
 * are views into the caller's bytes, so an EXIF result is valid only as long as those bytes are;
 * the profile alone is copied out, since its pieces must be joined. A callback that returns false
 * ends the walk.
 */
#include "import/jpeg_segments.hpp"

#include <algorithm>
#include <cstring>

namespace kalemo::import {

void walk_jpeg_segments(std::span<const unsigned char> jpeg, const std::function<bool(const JpegSegment&)>& visit) {
    if (jpeg.size() < 2 || jpeg[0] != 0xff || jpeg[1] != 0xd8) return;
    std::size_t pos = 2;
    while (pos < jpeg.size()) {
        while (pos < jpeg.size() && jpeg[pos] != 0xff) ++pos;  // stray bytes
        while (pos < jpeg.size() && jpeg[pos] == 0xff) ++pos;  // fill bytes
        if (pos >= jpeg.size()) return;
        const std::uint8_t marker = jpeg[pos++];
        if (marker == 0xda || marker == 0xd9) return;  // the scan, or the end of the image
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7) || marker == 0x00) continue;  // no length field
        if (jpeg.size() - pos < 2) return;
        // Big-endian, and it counts its own two bytes: 00 10 is 16, so 14 bytes of payload follow.
        // Below 2, the payload would start past its end.
        const std::size_t length = (std::size_t(jpeg[pos]) << 8) | jpeg[pos + 1];
        if (length < 2) return;
        // A segment cut short is still visited with the bytes there are; pos then equals the size
        // and the loop ends.
        const std::size_t end = std::min(jpeg.size(), pos + length);
        if (!visit({marker, jpeg.subspan(pos + 2, end - (pos + 2))})) return;
        pos = end;
    }
}

std::optional<std::span<const unsigned char>> find_exif_segment(std::span<const unsigned char> jpeg) {
    static const unsigned char header[] = {'E', 'x', 'i', 'f', 0, 0};
    std::optional<std::span<const unsigned char>> found;
    walk_jpeg_segments(jpeg, [&](const JpegSegment& s) {
        if (s.marker == 0xe1 && s.payload.size() >= sizeof header &&
            std::memcmp(s.payload.data(), header, sizeof header) == 0)
            found = s.payload;
        return !found;
    });
    return found;
}

std::vector<unsigned char> jpeg_icc_profile(std::span<const unsigned char> jpeg) {
    static const unsigned char tag[] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
    constexpr std::size_t header = sizeof tag + 2;  // the tag, the piece's number, the count
    std::vector<std::span<const unsigned char>> pieces;
    bool whole = true;
    walk_jpeg_segments(jpeg, [&](const JpegSegment& s) {
        if (s.marker != 0xe2 || s.payload.size() < header || std::memcmp(s.payload.data(), tag, sizeof tag) != 0)
            return true;
        const std::size_t number = s.payload[sizeof tag], count = s.payload[sizeof tag + 1];
        // The first piece sets the count for all. A count of 0 leaves the list empty, and the next
        // test then refuses any number.
        if (pieces.empty()) pieces.resize(count);
        if (count != pieces.size() || number == 0 || number > count || !pieces[number - 1].empty()) {
            whole = false;
            return false;
        }
        // Of three pieces, number 2 fills slot 1. A piece with no data leaves its slot empty and
        // counts as missing below.
        pieces[number - 1] = s.payload.subspan(header);
        return true;
    });
    std::vector<unsigned char> profile;
    if (!whole || std::ranges::any_of(pieces, [](auto piece) { return piece.empty(); })) return profile;
    for (const auto piece : pieces) profile.insert(profile.end(), piece.begin(), piece.end());
    return profile;
}

}  // namespace kalemo::import
