#include "import/decoder_texts.hpp"

#include <array>
#include <utility>

#include "lib/file_types.hpp"

namespace kalemo::import {

namespace {

// The first row whose lower-case needle the reason contains gives the text. The more
// particular rows come first (a damaged JPEG's several kinds before the general ones).
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> reasons{{
    {"premature end of jpeg file", "File JPEG bị cắt cụt, thiếu phần cuối"},
    {"premature end of data segment", "Dữ liệu JPEG bị hỏng: kết thúc sớm"},
    {"bad huffman code", "Dữ liệu JPEG bị hỏng: mã Huffman sai"},
    {"bad arithmetic code", "Dữ liệu JPEG bị hỏng: mã số học sai"},
    {"instead of rst", "Dữ liệu JPEG bị hỏng: mất dấu khởi động lại"},
    {"extraneous bytes before marker", "Dữ liệu JPEG bị hỏng: có byte thừa trước một dấu đoạn"},
    {"not a jpeg file", "Không phải file JPEG"},
    {"unsupported jpeg process", "Kiểu nén JPEG này chưa được hỗ trợ"},
    {"maximum supported image dimension", "Ảnh vượt kích thước lớn nhất đọc được"},
    {"empty jpeg image", "File JPEG không chứa ảnh"},
    {"corrupt jpeg data", "Dữ liệu JPEG bị hỏng"},
    {"invalid jpeg file structure", "Cấu trúc file JPEG bị hỏng"},
    {"bogus", "Dữ liệu JPEG bị hỏng"},
    {"was not defined", "Dữ liệu JPEG bị hỏng: thiếu bảng giải mã"},
    {"is not a known file format", "Không nhận ra định dạng ảnh"},
    {"out of order read", "File ảnh bị cắt cụt"},
    {"truncated", "File ảnh bị cắt cụt"},
    {"png", "Dữ liệu PNG bị hỏng"},
    {"tiff", "Dữ liệu TIFF bị hỏng"},
    {"webp", "Dữ liệu WebP bị hỏng"},
    {"gif", "Dữ liệu GIF bị hỏng"},
    {"jpeg", "Dữ liệu JPEG bị hỏng"},
}};

}  // namespace

std::string decoder_reason_text(std::string_view reason) {
    const std::string lower = ascii_lower(reason);
    for (const auto& [needle, text] : reasons)
        if (lower.find(needle) != std::string::npos) return std::string(text);
    return "Không giải mã được ảnh (" + std::string(reason) + ")";
}

}  // namespace kalemo::import
