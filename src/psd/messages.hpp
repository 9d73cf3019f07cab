#pragma once
// The reader's failure texts, shown to the user as they stand.

#include <cstddef>
#include <string>
#include <string_view>

namespace kalemo::psd {

inline constexpr const char* MSG_CORRUPT = "File PSD hỏng hoặc không đọc được";
inline constexpr const char* MSG_NOT_PSD = "Không phải file Photoshop (.psd)";
inline constexpr const char* MSG_MODE =
    "PSD phải ở chế độ RGB 8-bit (Photoshop: Image › Mode › RGB Color + 8 Bits/Channel)";

// Damage with the part of the file it was found in: MSG_CORRUPT, then the place.
inline constexpr const char* MSG_CORRUPT_AT = "File PSD hỏng hoặc không đọc được ({})";
inline constexpr const char* PLACE_HEADER = "phần đầu file";
inline constexpr const char* PLACE_COLOR_DATA = "phần dữ liệu chế độ màu";
inline constexpr const char* PLACE_RESOURCES = "phần tài nguyên ảnh";
inline constexpr const char* PLACE_LAYER_INFO = "phần thông tin lớp";
// Records are counted from the bottom, group records included, from 1.
inline constexpr const char* PLACE_RECORD = "bản ghi lớp số {}";
inline constexpr const char* PLACE_LAYER = "lớp “{}”";
inline constexpr const char* PLACE_UNNAMED_LAYER = "lớp không tên số {}";

// MSG_CORRUPT_AT with `place`.
std::string damaged_at(std::string_view place);
// MSG_CORRUPT_AT naming the layer of record `index` (from 0) by its name, else by its number.
std::string damaged_layer(std::string_view name, std::size_t index);

}  // namespace kalemo::psd
