// Native file pickers and message boxes. None runs a nested main loop: each
// answers its request from its "response" signal.

#include <string>

#include "config/app_config.hpp"
#include "lib/message_text.hpp"
#include "lib/page_paths.hpp"
#include "lib/root_grants.hpp"
#include "shell/chooser_folder.hpp"
#include "shell/glib_ptr.hpp"
#include "shell/page_args.hpp"
#include "shell/shell_impl.hpp"

namespace kalemo::shell {

namespace {

// What a dialog shows of the page's texts. GTK lays a label out on the main thread, and a
// megabyte of text there holds the window for many seconds; no box or picker the page
// opens needs more than these.
constexpr std::size_t message_max_bytes = 2048;
constexpr std::size_t title_max_bytes = 255;
constexpr std::size_t label_max_bytes = 64;
constexpr std::size_t filters_max = 32;
constexpr std::size_t extensions_max = 64;
constexpr std::size_t path_max_bytes = 4096;

std::string shown_arg(const Json& args, const char* key, std::size_t max_bytes) {
    return clip_for_message(string_arg(args, key), max_bytes);
}

void add_filters(GtkFileChooser* chooser, const Json& args) {
    auto it = args.find("filters");
    if (it == args.end() || !it->is_array()) return;
    std::size_t filters = 0;
    for (const auto& f : *it) {
        if (!f.is_object()) continue;
        if (++filters > filters_max) break;
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, shown_arg(f, "name", title_max_bytes).c_str());
        if (auto ext = f.find("extensions"); ext != f.end() && ext->is_array()) {
            std::size_t extensions = 0;
            for (const auto& e : *ext) {
                if (!e.is_string()) continue;
                if (++extensions > extensions_max) break;
                std::string pattern = "*." + clip_for_message(e.get<std::string>(), label_max_bytes);
                // File names keep their case on Linux; match both common spellings.
                gtk_file_filter_add_pattern(filter, pattern.c_str());
                std::string upper = pattern;
                for (auto& c : upper) c = static_cast<char>(g_ascii_toupper(c));
                if (upper != pattern) gtk_file_filter_add_pattern(filter, upper.c_str());
            }
        }
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

// Without a folder to start in GTK opens its Recent view, where a folder
// picker cannot accept anything, not even a path typed into its location bar.
std::string user_folder() {
    const char* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
    const char* start = pictures && g_file_test(pictures, G_FILE_TEST_IS_DIR) ? pictures : g_get_home_dir();
    return start && g_file_test(start, G_FILE_TEST_IS_DIR) ? start : "";
}

struct PendingChooser {
    ReplyPtr reply;
    bool multiple;
};

// The dialog's reference and the pending reply, both handed over by show_chooser, end here.
void chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    const GObjectPtr<GtkNativeDialog> shown(dialog);
    const std::unique_ptr<PendingChooser> pending(static_cast<PendingChooser*>(data));
    Json result = nullptr;
    if (response == GTK_RESPONSE_ACCEPT) {
        GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
        Json list = Json::array();
        // What the user picks in a folder dialog is what the page may later scan and serve.
        const bool folders =
            gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)) == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
        // A name the page cannot hold as text is left out, as folder scans leave it out.
        for (GSList* n = names; n; n = n->next)
            if (auto text = page_path_text(static_cast<char*>(n->data))) {
                if (folders) record_chosen_folder(*text);
                list.push_back(std::move(*text));
            }
        g_slist_free_full(names, g_free);
        if (pending->multiple)
            result = list;
        else if (!list.empty())
            result = list[0];
    }
    pending->reply->resolve(result);
}

void show_chooser(Shell::Impl& impl, GtkFileChooserAction action, const Json& args, const ReplyPtr& reply) {
    std::string title = shown_arg(args, "title", title_max_bytes);
    bool save = action == GTK_FILE_CHOOSER_ACTION_SAVE;
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title.empty() ? nullptr : title.c_str(), impl.window,
                                                               action, save ? "_Save" : "_Open", "_Cancel");
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    bool multiple = !save && bool_arg(args, "multiple");
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    add_filters(chooser, args);
    // A path no file system holds is no place to start in.
    std::string default_path = string_arg(args, "defaultPath");
    if (default_path.size() > path_max_bytes) default_path.clear();
    std::string start = chooser_start_folder(default_path, user_folder());
    if (!start.empty()) gtk_file_chooser_set_current_folder(chooser, start.c_str());
    // A file name offered for saving: the part after the folder, if any.
    if (save && !default_path.empty() && !g_file_test(default_path.c_str(), G_FILE_TEST_IS_DIR)) {
        const GCharPtr base(g_path_get_basename(default_path.c_str()));
        gtk_file_chooser_set_current_name(chooser, base.get());
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    g_signal_connect(dialog, "response", G_CALLBACK(chooser_response), (new PendingChooser{reply, multiple}));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

GtkMessageType message_type(const Json& args) {
    std::string kind = string_arg(args, "kind");
    if (kind == "warning") return GTK_MESSAGE_WARNING;
    if (kind == "error") return GTK_MESSAGE_ERROR;
    return GTK_MESSAGE_INFO;
}

struct PendingMessage {
    ReplyPtr reply;
    bool question;
};

void message_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* pending = static_cast<PendingMessage*>(data);
    if (pending->question)
        pending->reply->resolve(Json(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES));
    else
        pending->reply->resolve(JsonText::null());
    delete pending;
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

void show_message(Shell::Impl& impl, const Json& args, const ReplyPtr& reply, bool question) {
    std::string text = shown_arg(args, "message", message_max_bytes);
    std::string title = shown_arg(args, "title", title_max_bytes);
    GtkWidget* dialog = gtk_message_dialog_new(impl.window, GTK_DIALOG_DESTROY_WITH_PARENT, message_type(args),
                                               question ? GTK_BUTTONS_NONE : GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.empty() ? std::string(config::product_name).c_str() : title.c_str());
    if (question) {
        bool yes_no = string_arg(args, "buttons") == "yesno";
        std::string cancel = shown_arg(args, "cancelLabel", label_max_bytes);
        std::string ok = shown_arg(args, "okLabel", label_max_bytes);
        if (cancel.empty()) cancel = yes_no ? "_No" : "_Cancel";
        if (ok.empty()) ok = yes_no ? "_Yes" : "_OK";
        gtk_dialog_add_button(GTK_DIALOG(dialog), cancel.c_str(), GTK_RESPONSE_CANCEL);
        gtk_dialog_add_button(GTK_DIALOG(dialog), ok.c_str(), GTK_RESPONSE_OK);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    }
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    g_signal_connect(dialog, "response", G_CALLBACK(message_response), (new PendingMessage{reply, question}));
    gtk_widget_show_all(dialog);
}

}  // namespace

void add_dialog_operations(Shell::Impl& impl) {
    impl.operations["plugin:dialog|open"] = [&impl](const Json& args, const ReplyPtr& reply) {
        show_chooser(impl,
                     bool_arg(args, "directory") ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
                     args, reply);
    };
    impl.operations["plugin:dialog|save"] = [&impl](const Json& args, const ReplyPtr& reply) {
        show_chooser(impl, GTK_FILE_CHOOSER_ACTION_SAVE, args, reply);
    };
    impl.operations["plugin:dialog|message"] = [&impl](const Json& args, const ReplyPtr& reply) {
        show_message(impl, args, reply, false);
    };
    impl.operations["plugin:dialog|ask"] = [&impl](const Json& args, const ReplyPtr& reply) {
        show_message(impl, args, reply, true);
    };
}

}  // namespace kalemo::shell
