// The program's entry: build the context, then run the window until it is gone.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app_context.hpp"
#include "app/commands.hpp"
#include "app/setup.hpp"
#include "import/images.hpp"
#include "kho/request.hpp"
#include "kho/settings.hpp"
#include "lib/dispatch.hpp"
#include "lib/own_thread.hpp"
#include "lib/process_state.hpp"
#include "shell/shell.hpp"
#include "shell/web_painting.hpp"

namespace kalemo::app {

int run_app(int argc, char** argv) {
    // Before any thread or child process exists: the web view's processes and the programs
    // the user opens inherit the environment. The store token must not go with it, and how
    // the web view paints must be in it by then.
    kho::take_store_environment();
    shell::choose_web_painting();
    set_command_line(argc, argv);
    shell::ShellOptions options;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;

    auto context = build_app_context(shell::embedded_page());
    if (!context) {
        std::fprintf(stderr, "kalemo-folio: building the application context failed: %s\n", context.error().c_str());
        return 101;
    }

    CommandTable table;
    register_all_commands(table);
    Runtime runtime;
    shell::Shell window(options, context->page);
    Dispatcher dispatcher(table, runtime, &window);
    window.set_dispatcher(&dispatcher);
    window.set_runtime(&runtime);
    // Size 0 asks for the default size, as a `maxPx` of null does.
    window.set_export_image_source([](const std::string& path, std::uint32_t size) {
        return import::export_image_jpeg(path, size ? std::optional(size) : std::nullopt);
    });
    window.set_setup_hook(setup_app);
    int status = window.run();
    // The window is gone and saves have ended: imports stop at their next
    // photo, store downloads are cut off, queued work is dropped, and what is
    // running finishes.
    import_generation().fetch_add(1);
    kho::cancel_all_requests();
    // Pool work, and store downloads on threads of their own, answer to the window and the
    // dispatcher, so they must end before those go. Cut off, they end within a second or
    // two; one that does not (a read stuck on a hung disk, a long PSD decode) must not keep
    // the process alive: both joins share one deadline of 5 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    const bool pools_joined = runtime.abandon_queued_and_join(std::chrono::seconds(5));
    const auto left =
        std::max(std::chrono::steady_clock::duration::zero(), deadline - std::chrono::steady_clock::now());
    if (!pools_joined || !wait_for_own_threads(std::chrono::duration_cast<std::chrono::milliseconds>(left))) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

}  // namespace kalemo::app

int main(int argc, char** argv) { return kalemo::app::run_app(argc, argv); }
