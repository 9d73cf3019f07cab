#pragma once
#include <string>
#include <system_error>

namespace kalemo {

// The operating system's message for an error number: "No such file or directory (os error 2)".
std::string os_error_text(int error_number);
std::string os_error_text(const std::error_code& error);
// For the current errno.
std::string last_os_error_text();

}  // namespace kalemo
