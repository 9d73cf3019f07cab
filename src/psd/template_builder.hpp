#pragma once
// Layout templates built from layered PSD documents whose groups name their
// roles: photo slots, texts with their images, element images, a flattened
// background, two text plates and a thumbnail, written beside "<id>.json".

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "lib/json.hpp"
#include "psd/composite.hpp"

namespace kalemo::psd {

inline constexpr const char* MSG_NO_PHOTO_GROUP =
    "PSD chưa có nhóm ẢNH (image) — không có ô ảnh nào. Hãy đặt các khung ảnh vào nhóm \"image\".";
inline constexpr const char* MSG_BAD_TEMPLATE_ID = "Mã mẫu không hợp lệ: {}";

// Text plates are written at most this long on their longer side.
inline constexpr std::uint64_t PLATE_SIDE = 3000;
inline constexpr std::uint32_t TEMPLATE_THUMB_SIDE = 640;

// Builds the template "<out_dir>/<id>.json" and its images; the number of
// photo slots. All or nothing: every file is written under a temporary name
// and renamed only once all are written, the JSON last, so a failure leaves an
// earlier build of the same id as it was. Afterwards the numbered images and
// text plates of an earlier build that this one no longer has are removed.
[[nodiscard]] std::expected<std::uint64_t, std::string> build_layout_from_psd(const std::string& psd,
                                                                              const std::string& out_dir,
                                                                              const std::string& id);

// round(v × 100000) / 100000, halves away from zero.
double round5(double value);

// A rectangle in canvas pixels as fractions of the scaled canvas cw × ch.
Json rect_json(double cw, double ch, std::int32_t x, std::int32_t y, std::uint64_t w, std::uint64_t h);

// The picture resampled to tw × th by averaging the source pixels each target
// pixel covers, colours weighted by their alpha.
RgbaImage scaled_by_area(const RgbaImage& image, std::uint64_t tw, std::uint64_t th);

// RGBA flattened over white, encoded as a JPEG of quality 90.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> jpeg_over_white(const RgbaImage& image);

}  // namespace kalemo::psd
