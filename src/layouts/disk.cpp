/*
 * Lists a folder and reads layout files from disk or through the store, turning both kinds of read
 * error into one ReadFailure that sets a missing file apart from other failures.
 */
#include "layouts/disk.hpp"

#include <cerrno>
#include <system_error>

#include "kho/fetch.hpp"
#include "lib/files.hpp"
#include "lib/os_error.hpp"
#include "lib/try.hpp"

namespace kalemo::layouts {

namespace fs = std::filesystem;

std::expected<std::vector<DirEntry>, std::string> list_folder(const fs::path& folder) {
    KALEMO_TRY(walk, DirWalk::open(folder));
    std::vector<DirEntry> entries;
    while (auto entry = collect_dir_entries(walk)) entries.push_back(std::move(*entry));
    return entries;
}

bool is_plain_file(const fs::path& path) {
    // A failed lookup yields a status that is not regular, so the answer is false and nothing
    // throws.
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(path, ec));
}

FileRead read_disk_file(const fs::path& path) {
    auto bytes = read_file_bytes(path, read_limit::layout);
    // The error arrives only as text, so a missing file is recognised by comparing it with the
    // ENOENT text.
    if (!bytes) return std::unexpected(ReadFailure{bytes.error() == os_error_text(ENOENT), bytes.error()});
    return std::move(*bytes);
}

void read_layout_file(kho::KhoStore* store, const fs::path& path, FileReadDone done) {
    // A store layout's files are fetched the first time one of them is read.
    kho::read_store_file_later(store, path, [done = std::move(done)](kho::StoreRead bytes) {
        if (bytes) return done(std::move(*bytes));
        done(std::unexpected(
            ReadFailure{bytes.error().kind == kho::StoreReadError::Kind::not_found, std::move(bytes.error().text)}));
    });
}

}  // namespace kalemo::layouts
