#pragma once
// Layer extraction: one PNG per visible layer with pixels, and "layers.json"
// describing them, cached per document path and modification time.

#include <expected>
#include <string>

#include "lib/image_encode.hpp"
#include "lib/records.hpp"

namespace kalemo::psd {

// The longest side a document is decoded at by the extraction and the builder.
inline constexpr double WORKING_SIDE = 6000.0;
double working_scale(std::uint32_t width, std::uint32_t height);

// How the layer PNGs are compressed. Measured with `bench_psd png-levels` on one core (the
// photograph's times the median of three runs), with the bytes as a share of the raw RGBA:
//   content                 level 6 adaptive    level 1 adaptive    level 1 up      level 1 sub
//   photograph 2400 × 1600  2200 ms  0.505      720 ms  0.580       540 ms  0.601   540 ms  0.595
//   gradient 1600 × 1200      65 ms  0.001       52 ms  0.005        14 ms  0.005    17 ms  0.050
//   soft brush 1600 × 1200   120 ms  0.023       63 ms  0.043        23 ms  0.045    19 ms  0.037
//   ellipse 1600 × 1200       72 ms  0.004       63 ms  0.008        15 ms  0.009    15 ms  0.009
// Level 1 with the "up" filter is four times faster on photographs (most of the bytes) for a
// fifth more disk; "sub" is as fast but ten times larger on gradients that run across. These
// files are working copies for the page, read back once.
inline constexpr PngOptions LAYER_PNG{1, PngFilter::up};

// Returns the cached description when "<out_dir>/<key>/layers.json" parses and
// every PNG it names exists; otherwise decodes the document and writes the
// PNGs ("000.png", "001.png", … by draw-list position, with gaps for layers
// without pixels) and then "layers.json", each through a temporary file.
// Calls for the same key are serialised in this process. A failed run keeps
// the PNGs it wrote and writes no "layers.json".
[[nodiscard]] std::expected<OutPsd, std::string> extract_psd_layers(const std::string& path, const std::string& out_dir,
                                                                    const PngOptions& png_options = LAYER_PNG);

}  // namespace kalemo::psd
