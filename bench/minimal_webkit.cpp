// The anchor: the least a GTK + WebKitGTK window needs to answer page messages
// (one inline page, one script message handler with reply). The round trip is
// the shell benchmark's anchor, measured the same way; started with the
// first-reply shim preloaded, it is the start-up anchor of the real program.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_page.hpp"

using Clock = std::chrono::steady_clock;

namespace {

// Opens one window with a web view whose inline page posts commands to native code, and times the
// answers. main stamps the start and runs the application; its activate signal builds the window
// and loads the page, and on_message then answers what the page posts. The two globals carry the
// start time and the first command's delay to the handler, which prints the figures and ends the
// process when the page reports.
Clock::time_point start;
double first_ms = 0;

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
    JSCValue* name = jsc_value_object_get_property(value, "cmd");
    char* cmd = jsc_value_to_string(name);
    std::string command(cmd);
    g_free(cmd);
    g_object_unref(name);
    // Counted from the top of main: toolkit set-up, page load and script start are inside the
    // figure, program loading before main is not.
    if (command == "bench_first") first_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (command == "bench_report") {
        JSCValue* args = jsc_value_object_get_property(value, "args");
        JSCValue* per = jsc_value_object_get_property(args, "perCallUs");
        std::printf("minimal webkit: first answered command %.1f ms, round trip %.1f us\n", first_ms,
                    jsc_value_to_double(per));
        std::fflush(stdout);
        // Ends the process inside the handler, so the report itself gets no reply and
        // g_application_run never returns.
        std::exit(0);
    }
    JSCValue* result = jsc_value_new_null(jsc_value_get_context(value));
    webkit_script_message_reply_return_value(reply, result);
    g_object_unref(result);
    return TRUE;
}

void activate(GtkApplication* app, gpointer) {
    GtkWidget* window = gtk_application_window_new(app);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Connected before the handler is registered, so no message can arrive unheard. The detail
    // after `::` must match the name registered below and the one the page posts to.
    g_signal_connect(content, "script-message-with-reply-received::kf", G_CALLBACK(on_message), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "kf", nullptr);
    WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    std::string html = std::string("<!doctype html><html><body><script>") +
                       "const call = (c, a) => window.webkit.messageHandlers.kf.postMessage({cmd: c, args: a});" +
                       kalemo::bench::bench_js_body + "</script></body></html>";
    webkit_web_view_load_html(view, html.c_str(), "about:blank");
    gtk_widget_show_all(window);
}

}  // namespace

int main() {
    start = Clock::now();
    // Non-unique, so each run activates in its own process instead of handing over to an instance
    // already running.
    GtkApplication* app = gtk_application_new("org.example.minimal", G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(activate), nullptr);
    char name[] = "minimal";
    char* argv[] = {name, nullptr};
    return g_application_run(G_APPLICATION(app), 1, argv);
}
