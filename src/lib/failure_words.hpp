#pragma once
// The words of every failure about a value the program was handed: a command's
// arguments and the records its readers take from the page and from files. These
// texts reach the user as they stand, so they are in the product's language, and
// one place words them for every command and reader.

#include <cstddef>
#include <string>
#include <string_view>

namespace kalemo {

// What a value was expected to be, as a failure names it.
namespace expected_kind {
inline constexpr std::string_view text = "một chuỗi";
inline constexpr std::string_view sequence = "một danh sách";
inline constexpr std::string_view map = "một đối tượng";
inline constexpr std::string_view boolean = "true hoặc false";
inline constexpr std::string_view number = "một số";
inline constexpr std::string_view u32 = "một số nguyên từ 0 đến 4294967295";
inline constexpr std::string_view u64 = "một số nguyên từ 0 đến 18446744073709551615";
inline constexpr std::string_view channel = "một kênh";
inline constexpr std::string_view pair = "một cặp hai giá trị";
}  // namespace expected_kind

// A value as failures name it: "null", "giá trị logic `true`", "số nguyên `5`",
// "số thực `1.5`", "chuỗi \"x\"", "danh sách", "đối tượng". `shown` is the value as
// written (already clipped and quoted for a string); lists and objects show none.
enum class ValueKind { null, boolean, integer, floating, text, sequence, map };
std::string describe_value(ValueKind kind, std::string_view shown = {});

// "bản ghi <name>": what a record reader expects; in its list form, the number of items
// it takes (at most `fields`, or exactly `fields` when a field is missing).
std::string expected_record(std::string_view name);
std::string fewer_fields(std::string_view name, std::size_t fields);
std::string record_items(std::string_view name, std::size_t fields);

// A value of the wrong kind, or of the right kind outside its range.
std::string wrong_type(std::string_view described, std::string_view expected);
std::string wrong_value(std::string_view described, std::string_view expected);
// A list of `length` items where `expected` was wanted.
std::string wrong_length(std::size_t length, std::string_view expected);
std::string text_too_long(std::size_t bytes, std::size_t max_bytes);
// A file or folder name, which the file systems hold to `max_bytes`.
std::string name_too_long(std::size_t bytes, std::size_t max_bytes);
std::string list_too_long(std::size_t items, std::size_t max_items);
std::string nul_in_path();
std::string closed_channel();
std::string missing_field(std::string_view field);
std::string repeated_field(std::string_view field);

// A command's argument `key` that does not fit, with why; the whole argument record
// when `key` is empty.
std::string argument_failure_text(std::string_view command, std::string_view key, std::string_view detail);
std::string missing_argument(std::string_view command, std::string_view key);
// A read of a key the command's argument record does not list (a fault of the program).
std::string undeclared_argument(std::string_view command, std::string_view key);

// The program's own refusals of a call, before any command runs: the page shows them as it
// shows a command's failure, so they are in the same language.
namespace call_words {
inline constexpr const char* refused = "Từ chối: lời gọi không đến từ trang của chương trình";
inline constexpr const char* malformed = "Yêu cầu không hợp lệ";
inline constexpr const char* too_deep = "Yêu cầu không hợp lệ: lồng nhau quá sâu";
inline constexpr const char* too_large = "Yêu cầu không hợp lệ: thông điệp quá lớn";
inline constexpr const char* unanswered = "Lệnh kết thúc mà không trả lời";
inline constexpr const char* closing = "Chương trình đang đóng";
inline constexpr const char* cannot_open_address = "Không mở được địa chỉ";
// The page's bridge: an upload of a large call that failed, a large answer that could not be
// read (each followed by the status), no program to call.
inline constexpr const char* upload_failed = "Gửi dữ liệu tới chương trình lỗi";
inline constexpr const char* answer_unread = "Không đọc được câu trả lời của chương trình";
inline constexpr const char* bridge_missing = "Không thấy cầu nối tới chương trình";
// Why an upload was refused.
inline constexpr const char* upload_too_large = "dữ liệu gửi lên quá lớn";
inline constexpr const char* uploads_held_too_much = "đang giữ quá nhiều dữ liệu gửi lên";
inline constexpr const char* upload_unread = "đọc dữ liệu gửi lên lỗi";
}  // namespace call_words

// Arrays and objects nested deeper than a reader takes.
inline constexpr std::string_view nested_too_deep = "lồng nhau quá sâu";

// A name the command table does not hold; a framework operation the window does not permit,
// or one missing its text argument `key`.
std::string command_not_found(std::string_view name);
std::string operation_not_permitted(std::string_view name);
std::string operation_needs_text(std::string_view name, std::string_view key);
// An address of a scheme the program does not hand to the desktop.
std::string address_not_allowed(std::string_view url);
// A named folder the program does not know.
std::string folder_not_known(std::string_view which);
// A command that threw what it should have returned (a fault of the program).
std::string unexpected_failure(std::string_view command);

}  // namespace kalemo
