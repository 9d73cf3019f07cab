#pragma once
// Internal to the shell: the state behind Shell, shared by its source files.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "shell/close_watchdog.hpp"
#include "shell/drop_paths.hpp"
#include "shell/glib_ptr.hpp"
#include "shell/message_reader.hpp"
#include "shell/page_link.hpp"
#include "shell/shell.hpp"

namespace kalemo::shell {

using Operation = std::function<void(const Json& args, const ReplyPtr& reply)>;

struct Shell::Impl {
    Shell* owner = nullptr;
    ShellOptions options;
    AssetTable page;
    std::function<void(Shell&)> setup_hook;
    Dispatcher* dispatcher = nullptr;
    Runtime* runtime = nullptr;
    ExportImageSource export_images;

    GObjectPtr<GtkApplication> app;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitWebContext* context = nullptr;
    GdkEvent* last_button = nullptr;  // for window moves and resizes started by the page
    std::string bridge_key;           // known only to the bridge script of the top frame

    // Reloads of the page after its web process ended abnormally, in this process, and
    // the count as the page being shown learns it (0 for a load nobody forced).
    int page_restarts = 0;
    bool restart_pending = false;
    int restarts_of_this_load = 0;

    std::unique_ptr<MessageReader> reader;  // the page's messages, read off the main thread
    std::unique_ptr<PageLink> link;
    std::unique_ptr<CloseWatchdog> watchdog;
    std::unordered_map<std::string, Operation> operations;

    DropPaths drops;
    std::function<void(std::string_view)> page_message_handler;

    void activate();
    void create_context();
    void create_view();
    void connect_window_signals();
    void register_operations();
    void handle_message(JSCValue* value, WebKitScriptMessageReply* reply);
    void dispatch_message(std::string name, Json args, const ReplyPtr& answer);
    void read_uploaded_call(std::string name, std::string_view id, const ReplyPtr& answer);
    void page_process_ended(WebKitWebProcessTerminationReason reason);
    void run_operation(const std::string& name, const Json& args, const ReplyPtr& reply);
    void window_gone();
};

// Dialog operations (dialogs.cpp).
void add_dialog_operations(Shell::Impl& impl);

// Serves app:// and asset:// (schemes.cpp).
void register_schemes(Shell::Impl& impl);

}  // namespace kalemo::shell
