#include "psd/messages.hpp"

#include <fmt/format.h>

#include "lib/message_text.hpp"

namespace kalemo::psd {

std::string damaged_at(std::string_view place) { return fmt::format(fmt::runtime(MSG_CORRUPT_AT), place); }

std::string damaged_layer(std::string_view name, std::size_t index) {
    // A name can be 255 bytes, or far longer in its Unicode block.
    return damaged_at(name.empty() ? fmt::format(fmt::runtime(PLACE_UNNAMED_LAYER), index + 1)
                                   : fmt::format(fmt::runtime(PLACE_LAYER), clip_for_message(name, 80)));
}

}  // namespace kalemo::psd
