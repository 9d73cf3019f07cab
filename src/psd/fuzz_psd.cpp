// libFuzzer target: the reader, the layer decoder at a small scale, compositing
// and the merged-image path. Any input must end in a value or a message.

#include <cstddef>
#include <cstdint>

#include "psd/composite.hpp"
#include "psd/layer_tree.hpp"
#include "psd/pixels.hpp"
#include "psd/reader.hpp"
#include "psd/render.hpp"

using namespace kalemo::psd;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto doc = parse_psd(Bytes(data, size));
    if (!doc) return 0;
    // A small side keeps every canvas tiny whatever the header claims.
    (void)render_psd(*doc, 64);
    const double scale = std::min(64.0 / double(std::max(doc->width, doc->height)), 1.0);
    LayerDecoder decoder{&*doc, scale, std::nullopt};
    const auto entries = draw_list(*doc);
    RgbaImage canvas = RgbaImage::transparent(64, 64);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const bool keep = i + 1 < entries.size() && doc->layers[entries[i + 1].layer_index].clipped;
        auto pixels = decode_layer_pixels(decoder, entries[i].layer_index, keep);
        if (pixels && *pixels) {
            composite_layer(canvas, **pixels, entries[i].opacity, entries[i].blend);
            (void)crop_to_alpha(**pixels);
        }
    }
    return 0;
}
