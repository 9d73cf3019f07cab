#include "lib/os_error.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

namespace kalemo {

std::string os_error_text(int error_number) {
    char buffer[256];
    // GNU strerror_r returns the message, which may or may not be the buffer.
    const char* message = strerror_r(error_number, buffer, sizeof buffer);
    return fmt::format("{} (os error {})", message, error_number);
}

std::string os_error_text(const std::error_code& error) {
    if (error.category() == std::generic_category() || error.category() == std::system_category())
        return os_error_text(error.value());
    return error.message();
}

std::string last_os_error_text() { return os_error_text(errno); }

}  // namespace kalemo
