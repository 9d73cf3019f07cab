#pragma once
// Every warning the JPEG decoder gives for a file. TurboJPEG keeps only one
// of them, and a harmless one can hide the one that tells of damage.

#include <span>
#include <string>
#include <vector>

namespace kalemo::import {

// The decoder's warnings in the order given, decoding at the smallest DCT
// scale (the entropy data is read whole all the same). A fatal error ends
// the list with its own text.
std::vector<std::string> jpeg_warnings(std::span<const unsigned char> jpeg);

}  // namespace kalemo::import
