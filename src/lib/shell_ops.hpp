#pragma once
// The operations with which the page reaches the desktop: open a folder, show
// a file in its folder, open a photo in its editor, copy files, read a file's
// modification time. Nothing here goes through a shell: launches take URIs
// and go through GIO or D-Bus.

#include <expected>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kalemo {

// What the operations launch, so tests can see it without a desktop.
class ShellLauncher {
public:
    virtual ~ShellLauncher() = default;
    // Opens a URI with the default handler for its type; not waited for.
    virtual std::expected<void, std::string> open_uri(const std::string& uri) = 0;
    // Asks the file manager to show these items selected.
    virtual std::expected<void, std::string> show_items(const std::vector<std::string>& uris) = 0;
    // Opens one file with the default application for its content type.
    virtual std::expected<void, std::string> open_with_default_app(const std::string& uri) = 0;
};

// GIO and the session bus's org.freedesktop.FileManager1.
std::shared_ptr<ShellLauncher> make_gio_launcher();

// The launcher the commands use (GIO unless replaced, e.g. by a test).
std::shared_ptr<ShellLauncher> shell_launcher();
void set_shell_launcher(std::shared_ptr<ShellLauncher> launcher);

// "file://" URI of a path (made absolute against the working folder).
std::string file_uri(const std::string& path);

// Only an existing folder is opened: "Không thấy thư mục: {path}", "Mở thư mục lỗi: {error}".
std::expected<void, std::string> open_folder_in_explorer(const std::string& path, ShellLauncher& launcher);

// Shows the item selected in the file manager, else opens its parent folder:
// "Không thấy file: {path}", "Mở thư mục lỗi: {error}".
std::expected<void, std::string> reveal_in_explorer(const std::string& path, ShellLauncher& launcher);

// Opens an existing image, PSD or PSB file with its default application:
// "File not found: {path}", "Not an image file: {path}", else the launcher's error alone.
std::expected<void, std::string> open_in_image_editor(const std::string& path, ShellLauncher& launcher);

// Copies each [source, destination] pair; answers the destinations that failed.
// A pair is skipped when both name the same file or two regular files with
// equal contents. A copy goes to a temporary file beside the destination and
// is renamed over it, so a failed copy leaves the old destination whole.
std::vector<std::string> copy_file_pairs(const std::vector<std::pair<std::string, std::string>>& pairs);

// Milliseconds since 1970-01-01 00:00 UTC, fraction kept; the OS error text on failure.
std::expected<double, std::string> file_mtime_millis(const std::string& path);

}  // namespace kalemo
