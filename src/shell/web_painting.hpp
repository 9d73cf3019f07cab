#pragma once
// How the web view paints. WebKit paints with Skia on the GPU by default; on a machine
// without a GPU that is Mesa's software GL, whose painting threads now and then crash the
// web process under load (a fault in swrast_dri.so), and the page starts again. There the
// web view paints on the CPU, which gives the same pictures.

#include <filesystem>

namespace kalemo::shell {

// Whether the folder of the machine's DRM devices holds a render node (renderD128, …),
// the device a GPU's GL driver draws through.
bool has_gpu_render_node(const std::filesystem::path& dri_folder = "/dev/dri");

// Asks WebKit to paint on the CPU when there is no render node, unless the user's
// environment already says how. Call before any thread or web process exists: the
// web processes inherit the environment.
void choose_web_painting(const std::filesystem::path& dri_folder = "/dev/dri");

}  // namespace kalemo::shell
