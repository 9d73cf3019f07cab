/*
 * Builds the Vietnamese texts for refused values, arguments and operations. They compose in
 * layers: `describe_value` and the expectation helpers give phrases, `wrong_type`, `wrong_value`
 * and `wrong_length` join such phrases into a cause, and `argument_failure_text` can put the
 * command and key in front of a cause. The functions keep no state and check no limits themselves;
 * callers decide that something failed and pass in the numbers.
 */
#include "lib/failure_words.hpp"

#include <fmt/format.h>

#include "lib/message_text.hpp"

namespace kalemo {

// `shown` is used for booleans, numbers and text, and ignored for null, lists and objects. Text
// gets no backticks because it arrives already quoted, while the other shown values are wrapped
// here.
std::string describe_value(ValueKind kind, std::string_view shown) {
    switch (kind) {
        case ValueKind::null: return "null";
        case ValueKind::boolean: return fmt::format("giá trị logic `{}`", shown);
        case ValueKind::integer: return fmt::format("số nguyên `{}`", shown);
        case ValueKind::floating: return fmt::format("số thực `{}`", shown);
        case ValueKind::text: return fmt::format("chuỗi {}", shown);
        case ValueKind::sequence: return "danh sách";
        case ValueKind::map: return "đối tượng";
    }
    // Reached only when `kind` holds a value outside the enumerators; without it the function
    // would end with no return value.
    return "giá trị";
}

std::string expected_record(std::string_view name) { return fmt::format("bản ghi {}", name); }

// Words an upper bound ("tối đa"), whereas `record_items` states an exact count. Either result is
// a phrase that can serve as `expected` in `wrong_length`.
std::string fewer_fields(std::string_view name, std::size_t fields) {
    return fmt::format("bản ghi {} có tối đa {} phần tử", name, fields);
}

std::string record_items(std::string_view name, std::size_t fields) {
    return fmt::format("bản ghi {} với {} phần tử", name, fields);
}

// Both parts are finished phrases. An integer 5 where text was wanted reads "sai kiểu: số nguyên
// `5`, cần một chuỗi".
std::string wrong_type(std::string_view described, std::string_view expected) {
    return fmt::format("sai kiểu: {}, cần {}", described, expected);
}

std::string wrong_value(std::string_view described, std::string_view expected) {
    return fmt::format("giá trị không hợp lệ: {}, cần {}", described, expected);
}

std::string wrong_length(std::size_t length, std::string_view expected) {
    return fmt::format("sai độ dài: {} phần tử, cần {}", length, expected);
}

// Both numbers are bytes, not characters: a Vietnamese letter can take up to three bytes in UTF-8,
// so the figure may exceed what the user counts.
std::string text_too_long(std::size_t bytes, std::size_t max_bytes) {
    return fmt::format("chuỗi dài {} byte, tối đa {} byte", bytes, max_bytes);
}

std::string name_too_long(std::size_t bytes, std::size_t max_bytes) {
    return fmt::format("tên quá dài: {} byte, tối đa {} byte", bytes, max_bytes);
}

std::string list_too_long(std::size_t items, std::size_t max_items) {
    return fmt::format("danh sách {} phần tử, tối đa {} phần tử", items, max_items);
}

std::string nul_in_path() { return "đường dẫn chứa ký tự NUL"; }

std::string closed_channel() { return "kênh chưa mở"; }

std::string missing_field(std::string_view field) { return fmt::format("thiếu trường `{}`", field); }

std::string repeated_field(std::string_view field) { return fmt::format("trường `{}` lặp lại", field); }

// An empty `key` blames the whole argument record and drops the key from the sentence. Otherwise
// the key is named before the command, the reverse of the parameter order.
std::string argument_failure_text(std::string_view command, std::string_view key, std::string_view detail) {
    if (key.empty()) return fmt::format("Tham số của lệnh `{}` không hợp lệ: {}", command, detail);
    return fmt::format("Tham số `{}` của lệnh `{}` không hợp lệ: {}", key, command, detail);
}

std::string missing_argument(std::string_view command, std::string_view key) {
    return argument_failure_text(command, key, "thiếu tham số bắt buộc này");
}

std::string undeclared_argument(std::string_view command, std::string_view key) {
    return argument_failure_text(command, key, "lệnh không có tham số này");
}

// The name goes through `clip_for_message` before it enters the sentence, as do the names and
// addresses in the functions below. `key` in `operation_needs_text` is inserted as given.
std::string command_not_found(std::string_view name) { return fmt::format("Không có lệnh {}", clip_for_message(name)); }

std::string operation_not_permitted(std::string_view name) {
    return fmt::format("Không được phép dùng thao tác {}", clip_for_message(name));
}

std::string operation_needs_text(std::string_view name, std::string_view key) {
    return fmt::format("Thao tác {} cần tham số `{}` là một chuỗi", clip_for_message(name), key);
}

std::string address_not_allowed(std::string_view url) {
    return fmt::format("Không được phép mở {}", clip_for_message(url));
}

std::string folder_not_known(std::string_view which) {
    return fmt::format("Không tìm thấy thư mục {}", clip_for_message(which));
}

std::string unexpected_failure(std::string_view command) {
    return fmt::format("Lỗi ngoài dự kiến trong lệnh {}", clip_for_message(command));
}

}  // namespace kalemo
