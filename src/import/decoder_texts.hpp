#pragma once
// The user's words for why a photo could not be decoded. The decoders (libjpeg-turbo,
// libvips) explain themselves in English; the page shows back-end texts as they stand, so
// each reason they give is put in Vietnamese here, once, for every caller.

#include <string>
#include <string_view>

namespace kalemo::import {

// The Vietnamese text of a decoder's reason (a libjpeg message, a libvips loader's error).
// A reason this table does not know keeps its own words after a Vietnamese lead, so that it
// is still clear which file is at fault and the decoder's detail is not lost.
std::string decoder_reason_text(std::string_view reason);

}  // namespace kalemo::import
