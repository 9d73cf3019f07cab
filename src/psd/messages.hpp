#pragma once
// The reader's failure texts, shown to the user as they stand.

namespace kalemo::psd {

inline constexpr const char* MSG_CORRUPT = "File PSD hỏng hoặc không đọc được";
inline constexpr const char* MSG_NOT_PSD = "Không phải file Photoshop (.psd)";
inline constexpr const char* MSG_MODE =
    "PSD phải ở chế độ RGB 8-bit (Photoshop: Image › Mode › RGB Color + 8 Bits/Channel)";

}  // namespace kalemo::psd
