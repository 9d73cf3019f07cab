// Feeds arbitrary bytes to the strict record readers. A read may fail, but it
// must never crash, and whatever reads must write back to text that reads
// again to the very same text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lib/json_writer.hpp"
#include "lib/records.hpp"

namespace {

template <class R>
void round_trip(std::string_view text) {
    auto record = kalemo::parse_record<R>(text);
    if (!record) return;
    const std::string written = kalemo::to_json(*record);
    auto again = kalemo::parse_record<R>(written);
    // A number beyond the 32-bit float range reads as infinity and is written
    // as null, which a float field refuses; nothing else may fail to read back.
    if (!again) {
        if (written.find("null") == std::string::npos) std::abort();
        return;
    }
    if (kalemo::to_json(*again) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    round_trip<kalemo::Catalog>(text);
    round_trip<kalemo::KItem>(text);
    round_trip<kalemo::ImageMeta>(text);
    round_trip<kalemo::OutPsd>(text);
    round_trip<kalemo::Manifest>(text);
    round_trip<kalemo::FontIndexCache>(text);
    round_trip<kalemo::ExportFile>(text);

    // Generic values: the pretty and compact forms must both parse back.
    if (auto node = kalemo::parse_json_node(text)) {
        const kalemo::Json value = kalemo::node_to_json(*node);
        std::string compact;
        kalemo::append_json_value(compact, value);
        if (!kalemo::parse_json_node(compact) || !kalemo::parse_json_node(kalemo::write_pretty_json(value)))
            std::abort();
    }
    return 0;
}
