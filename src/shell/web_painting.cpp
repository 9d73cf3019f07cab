/*
 * Sets an environment variable for WebKit when the device folder shows no render node, and leaves
 * a value that is already there alone.
 */
#include "shell/web_painting.hpp"

#include <cstdlib>
#include <string>
#include <system_error>

namespace kalemo::shell {

namespace {
constexpr const char* cpu_painting_variable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
}

bool has_gpu_render_node(const std::filesystem::path& dri_folder) {
    std::error_code error;
    // A folder that is missing or cannot be read ends the loop at once and counts as having no
    // render node.
    for (std::filesystem::directory_iterator it(dri_folder, error), end; !error && it != end; it.increment(error))
        if (it->path().filename().string().starts_with("renderD")) return true;
    return false;
}

void choose_web_painting(const std::filesystem::path& dri_folder) {
    if (std::getenv(cpu_painting_variable) != nullptr || has_gpu_render_node(dri_folder)) return;
    ::setenv(cpu_painting_variable, "1", 0);
}

}  // namespace kalemo::shell
