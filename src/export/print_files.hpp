#pragma once
// Print files made from the pixels of a rendered spread: its JPEG files (whole, or a page
// each), written beside each other in the export folder, and one PDF assembled from such
// JPEG files as they are, without decoding them.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace kalemo::exporting {

// One output of a spread: the columns [x, x + width) of its pixels, as the file `name`.
struct SpreadFile {
    std::string name;
    std::uint32_t x = 0, width = 0;
};

// The spread's pixels: `width` × `height`, 4 bytes a pixel (RGBA, alpha ignored), rows packed,
// in pieces of whole rows one under the other (as they arrived).
struct SpreadPixels {
    std::vector<std::span<const std::uint8_t>> rgba;
    std::uint32_t width = 0, height = 0;
};

struct JpegSettings {
    int quality = 100;  // 1-100
    double dpi = 300;   // written into each file's header, rounded
};

// Encodes each file's columns on all cores and writes it into `dir` (created when missing), replacing a
// file of that name, each file whole or not at all. The first failure ends the call ("<name>:
// <cause>"); files written before it stay. Answers `dir`.
std::expected<std::string, std::string> write_spread_jpegs(const std::string& dir, const SpreadPixels& pixels,
                                                           std::span<const SpreadFile> files,
                                                           const JpegSettings& settings);

// The PDF's pages: one a JPEG file in the same folder, its page w / dpi × 72 by h / dpi × 72
// points (w, h its pixels). Media and bleed box are the whole page, the trim box the page
// inset by `bleed_px` on every side.
struct PdfLayout {
    double dpi = 300;
    double bleed_px = 0;
};

// Writes `name` into `dir` with a page per JPEG file of `pages` (names in `dir`), each image
// stream the file's bytes read from disk while the PDF is written, so neither the PDF nor
// all of its images sit in memory. Answers `dir`.
std::expected<std::string, std::string> write_print_pdf(const std::string& dir, const std::string& name,
                                                        std::span<const std::string> pages, const PdfLayout& layout);

// Removes the JPEG files a PDF was made from when they are not part of the export: only
// those this process wrote there and that are still the same regular files.
void remove_print_parts(const std::string& dir, std::span<const std::string> names);

}  // namespace kalemo::exporting
