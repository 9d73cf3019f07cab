#include "shell/shell.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "config/app_config.hpp"
#include "lib/failure_words.hpp"
#include "lib/page_paths.hpp"
#include "lib/paths.hpp"
#include "lib/runtime.hpp"
#include "lib/shell_ops.hpp"
#include "shell/glib_ptr.hpp"
#include "lib/uploads.hpp"
#include "shell/large_answers.hpp"
#include "shell/main_queue.hpp"
#include "shell/message_check.hpp"
#include "shell/message_limits.hpp"
#include "shell/page_args.hpp"
#include "shell/page_request.hpp"
#include "shell/shell_impl.hpp"
#include "shell/zoom_keys.hpp"

namespace kalemo::shell {

extern const char* const bridge_script;  // generated from bridge.js
extern const char* const relay_script;   // generated from relay.js

namespace {

constexpr std::string_view page_prefix = "app://localhost/";

// The script world that alone sees the message handler; the page's own scripts run in another.
constexpr const char* bridge_world = "kalemo-bridge";

bool starts_with(const char* text, std::string_view prefix) {
    return text && std::string_view(text).starts_with(prefix);
}

// --- page requests -------------------------------------------------------------

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    static_cast<Shell::Impl*>(data)->handle_message(value, reply);
    return TRUE;
}

// --- navigation and the web view -----------------------------------------------

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const char* uri = webkit_uri_request_get_uri(request);
        // The page never leaves its origin: not for a dropped file, a link or a script. A frame
        // of the page's own inline document ("about:srcdoc") stays in it; allowed to load, it
        // gets the message guard, which WebKit never puts into a frame's first empty document.
        const std::string_view target(uri ? uri : "");
        if (!starts_with(uri, page_prefix) && target != "about:blank" && target != "about:srcdoc") {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
    }
    return FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_STARTED) return;
    auto* impl = static_cast<Shell::Impl*>(data);
    impl->link->page_load_started();
    impl->restarts_of_this_load = impl->restart_pending ? impl->page_restarts : 0;
    impl->restart_pending = false;
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    static_cast<Shell::Impl*>(data)->page_process_ended(reason);
}

gboolean on_view_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* impl = static_cast<Shell::Impl*>(data);
    if (impl->last_button) gdk_event_free(impl->last_button);
    impl->last_button = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
    return FALSE;
}

void on_view_close(WebKitWebView*, gpointer data) {
    auto* impl = static_cast<Shell::Impl*>(data);
    if (impl->window) gtk_widget_destroy(GTK_WIDGET(impl->window));
}

// Keep only editing entries in the native context menu (text fields use it).
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
    static constexpr WebKitContextMenuAction kept[] = {WEBKIT_CONTEXT_MENU_ACTION_CUT,
                                                       WEBKIT_CONTEXT_MENU_ACTION_COPY,
                                                       WEBKIT_CONTEXT_MENU_ACTION_PASTE,
                                                       WEBKIT_CONTEXT_MENU_ACTION_DELETE,
                                                       WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
                                                       WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS,
                                                       WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING,
                                                       WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING,
                                                       WEBKIT_CONTEXT_MENU_ACTION_UNICODE};
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* i = items; i; i = i->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(i->data);
        auto action = webkit_context_menu_item_get_stock_action(item);
        if (std::ranges::find(kept, action) == std::end(kept)) webkit_context_menu_remove(menu, item);
    }
    g_list_free(items);
    return webkit_context_menu_get_n_items(menu) == 0;
}

// Files dragged in from the desktop: WebKit asks for the data once, when the
// drag enters, and GTK sends drag-leave right before drag-drop, so the paths
// are kept until the next drag brings new ones.
void on_drag_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint,
                           gpointer user) {
    auto* impl = static_cast<Shell::Impl*>(user);
    const GStrvPtr uris(gtk_selection_data_get_uris(data));
    if (!uris) return;
    std::vector<std::string> paths;
    for (gchar** u = uris.get(); *u; ++u) {
        const GCharPtr filename(g_filename_from_uri(*u, nullptr, nullptr));
        if (!filename) continue;
        struct stat st {};
        if (stat(filename.get(), &st) == 0 && S_ISREG(st.st_mode) && g_utf8_validate(filename.get(), -1, nullptr))
            paths.emplace_back(filename.get());
    }
    impl->drops.keep(std::move(paths));
}

// --- the window ----------------------------------------------------------------

gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer data) {
    auto* impl = static_cast<Shell::Impl*>(data);
    if (!gtk_window_is_active(GTK_WINDOW(widget))) return FALSE;
    GdkModifierType mods = static_cast<GdkModifierType>(event->state & gtk_accelerator_get_default_mod_mask());
    auto id = zoom_id_for_key(gdk_keyval_to_lower(event->keyval), event->hardware_keycode, mods & GDK_CONTROL_MASK,
                              mods & GDK_SHIFT_MASK, mods & GDK_MOD1_MASK);
    if (!id) return FALSE;
    impl->owner->emit("zoom-cmd", Json(std::string(*id)));
    return TRUE;  // consumed: the page does not zoom a second time
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<Shell::Impl*>(data)->owner->emit("window:focus", Json(true));
    return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<Shell::Impl*>(data)->owner->emit("window:focus", Json(false));
    return FALSE;
}

// A close request goes to the page, which saves and closes; the watchdog ends
// the window in any case a few seconds later.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* impl = static_cast<Shell::Impl*>(data);
    impl->watchdog->arm();
    impl->owner->emit("window:close-requested", JsonText::null());
    return TRUE;
}

void on_destroy(GtkWidget*, gpointer data) { static_cast<Shell::Impl*>(data)->window_gone(); }

void on_activate(GtkApplication*, gpointer data) { static_cast<Shell::Impl*>(data)->activate(); }

// --- automation ----------------------------------------------------------------

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<Shell::Impl*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "kalemo-folio");
    webkit_application_info_set_version(info, config::version_major, config::version_minor, config::version_patch);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}

GdkWindowEdge edge_for(const std::string& direction) {
    if (direction == "North") return GDK_WINDOW_EDGE_NORTH;
    if (direction == "South") return GDK_WINDOW_EDGE_SOUTH;
    if (direction == "East") return GDK_WINDOW_EDGE_EAST;
    if (direction == "West") return GDK_WINDOW_EDGE_WEST;
    if (direction == "NorthEast") return GDK_WINDOW_EDGE_NORTH_EAST;
    if (direction == "NorthWest") return GDK_WINDOW_EDGE_NORTH_WEST;
    if (direction == "SouthEast") return GDK_WINDOW_EDGE_SOUTH_EAST;
    return GDK_WINDOW_EDGE_SOUTH_WEST;
}

void launch_uri_done(GObject*, GAsyncResult* result, gpointer data) {
    auto* reply = static_cast<ReplyPtr*>(data);
    GErrorHolder error;
    if (g_app_info_launch_default_for_uri_finish(result, error.out()))
        (*reply)->resolve(JsonText::null());
    else
        (*reply)->reject(error.message_or(call_words::cannot_open_address));
    delete reply;
}

}  // namespace

// --- Impl ----------------------------------------------------------------------

void Shell::Impl::create_context() {
    GObjectPtr<WebKitWebsiteDataManager> data_manager;
    if (auto data_dir = local_data_dir()) {
        // The page's preferences (local storage) must survive a restart.
        auto base = (*data_dir / "webview").string();
        auto cache = (*data_dir / "webview-cache").string();
        data_manager.reset(webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory",
                                                           cache.c_str(), nullptr));
    } else {
        data_manager.reset(webkit_website_data_manager_new_ephemeral());
    }
    context = webkit_web_context_new_with_website_data_manager(data_manager.get());
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    register_schemes(*this);
    if (options.automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), this);
    }
}

namespace {

// `source` with the text in place of `slot`, which it holds once.
std::string filled(std::string source, std::string_view slot, std::string_view text) {
    source.replace(source.find(slot), slot.size(), text);
    return source;
}

// The failure texts the page's bridge and the relay give themselves, from the words the
// program's other failures use.
std::string call_texts() {
    return Json{{"malformed", call_words::malformed},
                {"uploadFailed", call_words::upload_failed},
                {"answerUnread", call_words::answer_unread},
                {"bridgeMissing", call_words::bridge_missing}}
        .dump();
}

void add_user_script(WebKitUserContentManager* content, const std::string& source,
                     WebKitUserContentInjectedFrames frames, const char* world) {
    WebKitUserScript* script =
        world ? webkit_user_script_new_for_world(source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                 world, nullptr, nullptr)
              : webkit_user_script_new(source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                       nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

}  // namespace

void Shell::Impl::create_view() {
    const GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    // WebKit shows a handler to the main world of every frame, its empty first document
    // included, where no script of ours runs: in a world of its own, only our scripts see it.
    g_signal_connect(content.get(), "script-message-with-reply-received::kf", G_CALLBACK(on_script_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), "kf", bridge_world);
    // The guard first: the relay takes the handler's guarded postMessage.
    add_user_script(content.get(), page_message_guard_script(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, bridge_world);
    bridge_key = new_bridge_key();
    add_user_script(content.get(),
                    filled(filled(relay_script, "@BRIDGE_KEY@", bridge_key), "@CALL_TEXTS@", call_texts()),
                    WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, bridge_world);
    add_user_script(
        content.get(),
        filled(filled(bridge_script, "@MESSAGE_CHECK@", page_message_check_script()), "@CALL_TEXTS@", call_texts()),
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, nullptr);

    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                        content.get(), "is-controlled-by-automation", options.automation ? TRUE : FALSE,
                                        nullptr));

    WebKitSettings* settings = webkit_web_view_get_settings(view);
#ifndef NDEBUG
    webkit_settings_set_enable_developer_extras(settings, TRUE);
#else
    webkit_settings_set_enable_developer_extras(settings, FALSE);
#endif
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, g_getenv("KALEMO_CONSOLE") != nullptr);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);

    link = std::make_unique<PageLink>([this](const std::string& js) {
        if (view)
            webkit_web_view_evaluate_javascript(view, js.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    });

    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_view_button_press), this);
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), this);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), this);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), this);
}

void Shell::Impl::connect_window_signals() {
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), this);
    g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus_in), this);
    g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus_out), this);
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);
}

void Shell::Impl::activate() {
    if (window) return;
    const auto& cfg = config::main_window;
    window = GTK_WINDOW(gtk_application_window_new(app.get()));
    gtk_window_set_title(window, std::string(cfg.title).c_str());
    gtk_window_set_decorated(window, cfg.decorations);
    gtk_window_set_resizable(window, cfg.resizable);
    gtk_window_set_default_size(window, cfg.width, cfg.height);
    GdkGeometry geometry{};
    geometry.min_width = cfg.min_width;
    geometry.min_height = cfg.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);

    create_context();
    create_view();
    register_operations();
    watchdog = std::make_unique<CloseWatchdog>(config::close_watchdog_ms, [this] {
        if (window) gtk_widget_destroy(GTK_WIDGET(window));
    });
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    connect_window_signals();
    gtk_widget_show_all(GTK_WIDGET(window));
    gtk_window_present(window);

    // The hook runs before the page can send its first command.
    if (setup_hook) setup_hook(*owner);
    webkit_web_view_load_uri(view, fmt::format("{}{}", page_prefix, config::main_window.url).c_str());

    // Both take tens of milliseconds that the page need not wait for, spent here while the web
    // view's process starts and before the window draws its first frame. GTK parses its theme
    // again for the dark one, which the native dialogs show; the page draws itself dark.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", cfg.dark_theme ? TRUE : FALSE,
                 nullptr);
    // The page's files, decompressed before the page asks for them.
    unpack_page_ahead(page);
}

// A dead web process leaves the window showing its last frame for ever: the page is loaded
// again, and learns that it was, so it can tell the user and open the album again from its
// file. A page that keeps dying is not reloaded without end.
void Shell::Impl::page_process_ended(WebKitWebProcessTerminationReason reason) {
    constexpr int most_restarts = 5;
    std::fprintf(stderr, "kalemo-folio: the page's process ended (%s)\n",
                 reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "out of memory" : "crashed");
    if (!view || page_restarts >= most_restarts) return;
    ++page_restarts;
    restart_pending = true;
    webkit_web_view_load_uri(view, fmt::format("{}{}", page_prefix, config::main_window.url).c_str());
}

// Nothing of a message is copied or parsed before its frame, key, shape and size are known
// (check_page_message); the JSON text of one that passes is read off the main thread.
void Shell::Impl::handle_message(JSCValue* value, WebKitScriptMessageReply* reply) {
    // Only the program's own page, shown in the top frame, may call.
    if (!starts_with(webkit_web_view_get_uri(view), page_prefix)) {
        webkit_script_message_reply_return_error_message(reply, refused_message_text);
        return;
    }
    // Every frame sees the handler; only the top frame's bridge has the key.
    const MessageVerdict verdict = check_page_message(value, bridge_key);
    if (verdict != MessageVerdict::accepted) {
        webkit_script_message_reply_return_error_message(reply, verdict_text(verdict));
        return;
    }
    char* text = jsc_value_to_json(value, 0);
    std::string json = text ? text : "null";
    g_free(text);

    JSCContext* js = jsc_value_get_context(value);
    g_object_ref(js);
    webkit_script_message_reply_ref(reply);
    auto answer = std::make_shared<QueuedReply>([js, reply](bool ok, std::string text) {
        if (ok) {
            // A large answer is held for the page to read from its scheme: the reply only names it.
            if (text.size() >= large_answers::min_bytes)
                if (auto id = large_answers::hold(text)) text = large_answers::reply_naming(*id);
            JSCValue* result = jsc_value_new_from_json(js, text.c_str());
            webkit_script_message_reply_return_value(reply, result);
            g_object_unref(result);
        } else {
            webkit_script_message_reply_return_error_message(reply, text.c_str());
        }
        webkit_script_message_reply_unref(reply);
        g_object_unref(js);
    });
    if (!reader) reader = std::make_unique<MessageReader>(page_message_inline_bytes);
    reader->read(std::move(json), [this, answer](MessageReader::Reading message) {
        if (!message) {
            answer->reject(message.error());
            return;
        }
        if (message->key != bridge_key) {
            answer->reject(refused_message_text);
            return;
        }
        if (auto id = uploaded_call_id(message->args)) {
            read_uploaded_call(std::move(message->name), *id, answer);
            return;
        }
        dispatch_message(std::move(message->name), std::move(message->args), answer);
    });
}

// A large call comes as an upload on the page's scheme, read off the main thread, and a keyed
// message naming it: its text is never a value in the window's thread. It is held to its
// command's bound and read as any message is; it must be the call the message names.
void Shell::Impl::read_uploaded_call(std::string name, std::string_view id, const ReplyPtr& answer) {
    auto bytes = uploads::take(id);
    if (!bytes) {
        answer->reject(verdict_text(MessageVerdict::malformed));
        return;
    }
    if (bytes->size() > page_message_char_limit(name)) {
        answer->reject(verdict_text(MessageVerdict::too_large));
        return;
    }
    reader->read(std::move(*bytes), [this, name, answer](MessageReader::Reading call) {
        if (!call) {
            answer->reject(call.error());
            return;
        }
        if (call->name != name) {
            answer->reject(verdict_text(MessageVerdict::malformed));
            return;
        }
        dispatch_message(std::move(call->name), std::move(call->args), answer);
    });
}

void Shell::Impl::dispatch_message(std::string name, Json args, const ReplyPtr& answer) {
    if (name.starts_with("plugin:")) {
        run_operation(name, args, answer);
        return;
    }
    if (!dispatcher) {
        answer->reject(command_not_found(name));
        return;
    }
    Request request{name, std::move(args), answer, [this](std::uint64_t id) { return link->open_channel(id); }};
    if (!dispatcher->dispatch_command(std::move(request))) answer->reject(command_not_found(name));
}

void Shell::Impl::run_operation(const std::string& name, const Json& args, const ReplyPtr& reply) {
    auto it = operations.find(name);
    bool permitted = std::ranges::find(config::permitted_operations, name) != config::permitted_operations.end();
    if (it == operations.end() || !permitted) {
        reply->reject(operation_not_permitted(name));
        return;
    }
    it->second(args.is_object() ? args : Json::object(), reply);
}

void Shell::Impl::register_operations() {
    auto window_op = [this](std::function<void(GtkWindow*)> fn) -> Operation {
        return [this, fn](const Json&, const ReplyPtr& reply) {
            if (window) fn(window);
            reply->resolve(JsonText::null());
        };
    };
    operations["plugin:app|ready"] = [this](const Json&, const ReplyPtr& reply) {
        link->mark_ready();
        reply->resolve(JsonText::null());
    };
    operations["plugin:app|page_restarts"] = [this](const Json&, const ReplyPtr& reply) {
        reply->resolve(Json(restarts_of_this_load));
    };
    // A text message of the page for the program's own handlers (the drop bridge).
    operations["plugin:app|post_message"] = [this](const Json& args, const ReplyPtr& reply) {
        if (!args.contains("message") || !args["message"].is_string()) {
            reply->reject(operation_needs_text("plugin:app|post_message", "message"));
            return;
        }
        if (page_message_handler) page_message_handler(args["message"].get<std::string>());
        reply->resolve(JsonText::null());
    };
    operations["plugin:window|minimize"] = window_op([](GtkWindow* w) { gtk_window_iconify(w); });
    operations["plugin:window|maximize"] = window_op([](GtkWindow* w) { gtk_window_maximize(w); });
    operations["plugin:window|unmaximize"] = window_op([](GtkWindow* w) { gtk_window_unmaximize(w); });
    operations["plugin:window|toggle_maximize"] = window_op([](GtkWindow* w) {
        if (gtk_window_is_maximized(w))
            gtk_window_unmaximize(w);
        else
            gtk_window_maximize(w);
    });
    operations["plugin:window|is_maximized"] = [this](const Json&, const ReplyPtr& reply) {
        reply->resolve(Json(window && gtk_window_is_maximized(window)));
    };
    operations["plugin:window|close"] = window_op([](GtkWindow* w) { gtk_window_close(w); });
    // Answer first: the page goes with the window.
    operations["plugin:window|destroy"] = [this](const Json&, const ReplyPtr& reply) {
        reply->resolve(JsonText::null());
        post_to_main([this] {
            if (window) gtk_widget_destroy(GTK_WIDGET(window));
        });
    };
    operations["plugin:window|keep_open"] = [this](const Json&, const ReplyPtr& reply) {
        watchdog->disarm();
        reply->resolve(JsonText::null());
    };
    operations["plugin:window|start_dragging"] = [this](const Json&, const ReplyPtr& reply) {
        if (window && last_button) {
            auto* b = reinterpret_cast<GdkEventButton*>(last_button);
            gtk_window_begin_move_drag(window, static_cast<gint>(b->button), static_cast<gint>(b->x_root),
                                       static_cast<gint>(b->y_root), b->time);
        }
        reply->resolve(JsonText::null());
    };
    operations["plugin:window|start_resize_dragging"] = [this](const Json& args, const ReplyPtr& reply) {
        if (window && last_button) {
            auto* b = reinterpret_cast<GdkEventButton*>(last_button);
            gtk_window_begin_resize_drag(window, edge_for(string_arg(args, "direction")), static_cast<gint>(b->button),
                                         static_cast<gint>(b->x_root), static_cast<gint>(b->y_root), b->time);
        }
        reply->resolve(JsonText::null());
    };
    operations["plugin:opener|open_url"] = [this](const Json& args, const ReplyPtr& reply) {
        std::string url = string_arg(args, "url");
        const char* scheme = g_uri_peek_scheme(url.c_str());
        bool allowed = scheme && std::ranges::find(config::opener_schemes, std::string_view(scheme)) !=
                                     config::opener_schemes.end();
        if (!allowed) {
            reply->reject(address_not_allowed(url));
            return;
        }
        const GObjectPtr<GdkAppLaunchContext> launch(
            gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(window))));
        g_app_info_launch_default_for_uri_async(url.c_str(), G_APP_LAUNCH_CONTEXT(launch.get()), nullptr,
                                                launch_uri_done, new ReplyPtr(reply));
    };
    // The file manager answers over the session bus, seconds late while it starts, and the
    // fallback launch may wait as long: the window's thread never waits for either.
    operations["plugin:opener|reveal_item_in_dir"] = [this](const Json& args, const ReplyPtr& reply) {
        auto reveal = [path = string_arg(args, "path"), reply] {
            auto shown = reveal_in_explorer(path, *shell_launcher());
            if (shown)
                reply->resolve(JsonText::null());
            else
                reply->reject(shown.error());
        };
        if (runtime)
            runtime->post_task(std::move(reveal));
        else
            reveal();
    };
    operations["plugin:path|resolve_directory"] = [](const Json& args, const ReplyPtr& reply) {
        std::string which = string_arg(args, "directory");
        std::optional<std::filesystem::path> dir;
        if (which == "appLocalData")
            dir = local_data_dir();
        else if (which == "document")
            dir = documents_dir();
        else if (which == "home" && g_get_home_dir())
            dir = std::filesystem::path(g_get_home_dir());
        auto text = dir ? page_path_text(*dir) : std::nullopt;
        if (text)
            reply->resolve(Json(std::move(*text)));
        else
            reply->reject(folder_not_known(which));
    };
    add_dialog_operations(*this);
}

void Shell::Impl::window_gone() {
    window = nullptr;
    view = nullptr;
    watchdog->disarm();
    if (dispatcher) dispatcher->stop_accepting();
    if (!runtime || runtime->guarded_running() == 0) return;
    // Saves still writing finish first (at most 10 s); the application ends
    // once they have.
    g_application_hold(G_APPLICATION(app.get()));
    std::thread([this] {
        runtime->wait_for_guarded(std::chrono::seconds(10));
        post_to_main([this] { g_application_release(G_APPLICATION(app.get())); });
    }).detach();
}

// --- Shell ---------------------------------------------------------------------

Shell::Shell(ShellOptions options, AssetTable page) : impl_(std::make_unique<Impl>()) {
    impl_->owner = this;
    impl_->options = options;
    impl_->page = page;
}

Shell::~Shell() {
    if (impl_->last_button) gdk_event_free(impl_->last_button);
}

void Shell::set_setup_hook(std::function<void(Shell&)> hook) { impl_->setup_hook = std::move(hook); }
void Shell::set_dispatcher(Dispatcher* dispatcher) { impl_->dispatcher = dispatcher; }
void Shell::set_runtime(Runtime* runtime) { impl_->runtime = runtime; }
void Shell::set_export_image_source(ExportImageSource source) { impl_->export_images = std::move(source); }

int Shell::run() {
    // Not single-instance: starting the program twice gives two windows.
    impl_->app.reset(gtk_application_new(std::string(config::identifier).c_str(), G_APPLICATION_NON_UNIQUE));
    g_signal_connect(impl_->app.get(), "activate", G_CALLBACK(on_activate), impl_.get());
    // The program reads its own command line; GTK sees only the program name.
    char name[] = "kalemo-folio";
    char* argv[] = {name, nullptr};
    return g_application_run(G_APPLICATION(impl_->app.get()), 1, argv);
}

void Shell::emit(std::string_view event, JsonText payload) {
    if (impl_->link) impl_->link->emit(std::string(event), std::move(payload));
}

void Shell::set_page_message_handler(std::function<void(std::string_view)> handler) {
    impl_->page_message_handler = std::move(handler);
}

std::vector<std::string> Shell::take_drop_paths() { return impl_->drops.take(); }

}  // namespace kalemo::shell
