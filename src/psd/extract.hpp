#pragma once
// Layer extraction: one PNG per visible layer with pixels, and "layers.json"
// describing them, cached per document path and modification time.

#include <expected>
#include <string>

#include "lib/records.hpp"

namespace kalemo::psd {

// The longest side a document is decoded at by the extraction and the builder.
inline constexpr double WORKING_SIDE = 6000.0;
double working_scale(std::uint32_t width, std::uint32_t height);

// Returns the cached description when "<out_dir>/<key>/layers.json" parses and
// every PNG it names exists; otherwise decodes the document and writes the
// PNGs ("000.png", "001.png", … by draw-list position, with gaps for layers
// without pixels) and then "layers.json", each through a temporary file.
// Calls for the same key are serialised in this process. A failed run keeps
// the PNGs it wrote and writes no "layers.json".
[[nodiscard]] std::expected<OutPsd, std::string> extract_psd_layers(const std::string& path,
                                                                    const std::string& out_dir);

}  // namespace kalemo::psd
