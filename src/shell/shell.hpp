#pragma once
// Our web-view application framework: one GTK window showing the embedded page
// in WebKitGTK, the command bridge, events and channels, the app:// and
// asset:// schemes, window operations, native dialogs and dropped files.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lib/command.hpp"
#include "lib/dispatch.hpp"
#include "shell/assets.hpp"
#include "shell/export_images.hpp"

namespace kalemo::shell {

struct ShellOptions {
    bool automation = false;  // let WebKitWebDriver drive the window
};

class Shell : public AppHandle {
public:
    Shell(ShellOptions options, AssetTable page);
    ~Shell() override;

    // The hook runs once the window exists, before the page's first command.
    void set_setup_hook(std::function<void(Shell&)> hook);
    void set_dispatcher(Dispatcher* dispatcher);
    // Waits for guarded commands before the process ends.
    void set_runtime(Runtime* runtime);

    // Runs the event loop until the window is gone; returns the exit code.
    int run();

    void emit(std::string_view event, JsonText payload) override;

    // Local paths of the latest files dragged onto the page (regular files only), handed
    // out once: the next call gives nothing until another drag brings data.
    std::vector<std::string> take_drop_paths();

    // Serves print photos on the page's scheme, as binary (see schemes.cpp). Set before the run.
    void set_export_image_source(ExportImageSource source);

    // Receives the page's text messages ("plugin:app|post_message"), on the main thread.
    void set_page_message_handler(std::function<void(std::string_view message)> handler);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace kalemo::shell
