#pragma once
// Which key seals and enciphers saved designs.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "design/container.hpp"

namespace kalemo::design {

// The key every installation shares unless its settings name another, so that saved
// designs open on every machine: SHA-256 of the 63-byte text
// "Kalemo Folio: the key of the saved designs, container version 1".
inline constexpr std::string_view default_design_key_hex =
    "474d2702332c9519fddc6097b774174ffc413c75635f3fe7a190ff2629bc02d1";

DesignKey default_design_key();

// The setting `designKey` (64 hexadecimal digits) of the settings file in `config_folder`,
// read at each use. No folder, no trusted file or no such setting: the default key. A value
// that is not a key is an error rather than a silent fallback, which would write designs
// that the configured key cannot read.
std::expected<DesignKey, std::string> design_key(const std::optional<std::filesystem::path>& config_folder);

}  // namespace kalemo::design
