#pragma once
// Owning holders for what GLib, GTK and WebKit hand out, so that every way out of a
// function gives back what it was given, once.

#include <glib-object.h>

#include <memory>

namespace kalemo::shell {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// One reference to a GObject (GtkApplication, WebKitUserContentManager, GFile…).
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
    void operator()(gpointer block) const { g_free(block); }
};

// A string from GLib's allocator (g_filename_from_uri, g_path_get_basename…).
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GStrvFree {
    void operator()(gchar** strings) const { g_strfreev(strings); }
};

// A NULL-ended array of such strings (gtk_selection_data_get_uris…).
using GStrvPtr = std::unique_ptr<gchar*, GStrvFree>;

// The GError a call may fill in through out(); cleared when the holder goes.
class GErrorHolder {
public:
    GErrorHolder() = default;
    GErrorHolder(const GErrorHolder&) = delete;
    GErrorHolder& operator=(const GErrorHolder&) = delete;
    ~GErrorHolder() { g_clear_error(&error_); }

    // For the call's GError** argument; an earlier error is cleared first, as GLib
    // refuses to write over one.
    GError** out() {
        g_clear_error(&error_);
        return &error_;
    }
    explicit operator bool() const { return error_ != nullptr; }
    // The error's text, or `otherwise` when the call failed without one.
    const char* message_or(const char* otherwise) const { return error_ ? error_->message : otherwise; }

private:
    GError* error_ = nullptr;
};

}  // namespace kalemo::shell
