/*
 * Keeps the store's folders in step with a catalogue and reads items back from them. Installing an
 * index checks and writes the archive's entries first, then sweeps out the files that no entry
 * names, so a failed install deletes nothing. Pruning compares a kind's payload folder with the
 * catalogue's obj names and sizes, then has the store drop the decoded copies of what it removed.
 * The remaining functions look up one item or file on disk, where a catalogue size of 0 means the
 * length is not checked.
 */
#include "kho/maintenance.hpp"

#include <sys/stat.h>

#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>

#include "lib/files.hpp"
#include "lib/os_error.hpp"

namespace kalemo::kho {

// Appends one component at a time, so "a\b/c" becomes folder/a/b/c whichever separator the
// platform uses. A ".." component is kept as it is, so callers check the name with
// is_safe_entry_name first.
fs::path join_entry(const fs::path& folder, std::string_view name) {
    fs::path out = folder;
    std::size_t start = 0;
    for (;;) {
        std::size_t stop = name.find_first_of("/\\", start);
        out /= std::string(name.substr(start, stop == std::string_view::npos ? std::string_view::npos : stop - start));
        if (stop == std::string_view::npos) return out;
        start = stop + 1;
    }
}

std::expected<void, std::string> write_atomic(const fs::path& path, std::span<const unsigned char> bytes) {
    auto written = atomic_write(path, bytes);
    if (!written) return std::unexpected("KHO_DISK: " + written.error());
    return {};
}

std::expected<void, std::string> install_index(const fs::path& idx, const Catalog& catalog,
                                               const std::vector<ArchiveEntry>& entries) {
    // Maps path to expected SHA-256. An entry whose name is not in this map is written without a
    // hash check.
    std::unordered_map<std::string, std::string> listed;
    if (catalog.index)
        for (const auto& f : catalog.index->files) listed[f.path] = f.sha256;
    std::error_code ec;
    fs::create_directories(idx, ec);
    if (ec) return std::unexpected("KHO_DISK: " + os_error_text(ec));

    std::set<std::string> names;
    for (const auto& entry : entries) {
        if (!is_safe_entry_name(entry.name)) return std::unexpected(std::string("KHO_BAD"));
        if (auto it = listed.find(entry.name); it != listed.end() && sha256_hex(*entry.data) != it->second)
            return std::unexpected(std::string("KHO_BAD"));
        const fs::path target = join_entry(idx, entry.name);
        // A file that already holds the same bytes is not rewritten, but its name must still be
        // recorded or the sweep below would delete it.
        if (auto current = read_file_bytes(target, entry.data->size()); current && *current == *entry.data) {
            names.insert(entry.name);
            continue;
        }
        if (auto written = write_atomic(target, *entry.data); !written) return written;
        names.insert(entry.name);
    }
    // Entry names may use "\" between components; the sweep compares "/" forms.
    std::set<std::string> keep;
    // Set elements are const, so each name is copied before its separators are changed.
    for (std::string name : names) {
        for (char& c : name)
            if (c == '\\') c = '/';
        keep.insert(std::move(name));
    }
    // The iterator does not descend into linked folders. A listing error ends the sweep early and
    // the install still succeeds, since the entries are already in place.
    fs::recursive_directory_iterator it(idx, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        auto status = it->symlink_status(sec);
        // Only the store's own files go: folders, links, devices and FIFOs stay.
        if (sec || !fs::is_regular_file(status)) continue;
        std::string relative = it->path().lexically_relative(idx).generic_string();
        for (char& c : relative)
            if (c == '\\') c = '/';
        if (!keep.contains(relative)) fs::remove(it->path(), sec);
    }
    return {};
}

namespace {

// An empty string is refused, so "x.kqi.tmp..3" does not pass as a temporary name.
bool all_digits(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// "<payload>.tmp.<pid>.<n>" with a payload name ending ".kqi" gives that payload name.
std::optional<std::string> payload_of_temporary(std::string_view name) {
    // Strips from the right: "ab.kqi.tmp.12.3" loses ".3", then ".12", then ".tmp", leaving
    // "ab.kqi".
    auto last = name.rfind('.');
    if (last == std::string_view::npos || !all_digits(name.substr(last + 1))) return std::nullopt;
    name = name.substr(0, last);
    last = name.rfind('.');
    if (last == std::string_view::npos || !all_digits(name.substr(last + 1))) return std::nullopt;
    name = name.substr(0, last);
    if (!name.ends_with(".kqi.tmp")) return std::nullopt;
    name.remove_suffix(4);
    // A bare ".kqi" has no obj in front of it.
    if (name.size() <= 4) return std::nullopt;
    return std::string(name);
}

}  // namespace

// An obj missing from the catalogue loses its files, so a catalogue with no items empties the
// folder of regular files that have a dot in their name, except temporaries of running writes.
void prune_item_payloads(KhoStore* store, const std::string& kind, const Catalog& catalog) {
    if (!store) return;
    const fs::path dir = store->payload_dir(kind);
    std::unordered_map<std::string, std::uint64_t> sizes;
    for (const auto& item : catalog.items) sizes[item.obj] = item.size;
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    std::set<std::string> dropped;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code sec;
        // Only regular files are ever removed here: never a folder, link, device or FIFO.
        if (!fs::is_regular_file(it->symlink_status(sec))) continue;
        // A temporary file of a payload write: "<obj>.kqi.tmp.<pid>.<n>". Only that exact
        // ending counts: an obj may itself hold ".kqi.tmp", and its payload must stay.
        if (auto payload = payload_of_temporary(name)) {
            // The running check takes the final payload path, not the temporary one; deleting the
            // file during a write would take it away before its rename.
            if (!store->payload_write_running(dir / *payload)) fs::remove(it->path(), sec);
            continue;
        }
        // Splits at the last dot because an obj may contain dots: "a.b.kqi" gives stem "a.b" and
        // extension "kqi".
        auto dot = name.rfind('.');
        if (dot == std::string::npos) continue;
        const std::string stem = name.substr(0, dot), extension = name.substr(dot + 1);
        bool remove = false;
        if (auto known = sizes.find(stem); known == sizes.end()) {
            remove = true;
        } else if (extension == "kqi" && known->second != 0) {
            struct stat st {};
            remove = ::lstat(it->path().c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) != known->second;
        } else if (extension.starts_with("tmp")) {
            remove = true;
        }
        if (!remove) continue;
        fs::remove(it->path(), sec);
        // Recorded even if the removal failed, so the decoded copy goes either way.
        dropped.insert(stem);
    }
    store->decoded_item_drop(dropped);
}

// With no previous catalogue, any version counts as changed.
bool catalog_version_changed(const CachedCatalog* previous, const std::string& new_version) {
    return !previous || previous->catalog.version != new_version;
}

// Two catalogues without an index count as unchanged; an index on only one side counts as changed.
bool index_hash_unchanged(const CachedCatalog* previous, const Catalog& next) {
    if (!previous) return false;
    const auto& before = previous->catalog.index;
    if (!before && !next.index) return true;
    return before && next.index && before->sha256 == next.index->sha256;
}

// Looks at type and length only, without decoding, so load_cached_item can still return null for
// an item reported here as cached.
bool item_is_cached(KhoStore* store, const std::string& kind, const KItem& item) {
    if (!store) return false;
    auto path = store->item_cache_paths(kind, item.obj);
    if (!path) return false;
    struct stat st {};
    if (::stat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return item.size == 0 || static_cast<std::uint64_t>(st.st_size) == item.size;
}

SharedDecodedItem load_cached_item(KhoStore* store, const std::string& kind, const KItem& item) {
    if (!store) return nullptr;
    auto path = store->item_cache_paths(kind, item.obj);
    if (!path) return nullptr;
    // A failed read leaves the file in place; only a wrong length or a failed decode deletes it.
    auto bytes = read_file_bytes(*path, read_limit::payload);
    if (!bytes) return nullptr;
    std::error_code ec;
    if (item.size != 0 && bytes->size() != item.size) {
        fs::remove(*path, ec);
        return nullptr;
    }
    auto decoded = decode_item_payload(item, *bytes);
    if (!decoded) {
        fs::remove(*path, ec);
        return nullptr;
    }
    return *decoded;
}

// Unlike load_cached_item, a mismatch here leaves the file on disk.
std::optional<Bytes> legacy_file_for(KhoStore* store, const std::string& kind, const KFile& file) {
    if (!store) return std::nullopt;
    auto folder = store->legacy_folder(kind);
    if (!folder || !is_safe_entry_name(file.path)) return std::nullopt;
    const fs::path path = join_entry(*folder, file.path);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    // Comparing the length first avoids reading and hashing a file that cannot match.
    if (file.size != 0 && static_cast<std::uint64_t>(st.st_size) != file.size) return std::nullopt;
    auto bytes = read_file_bytes(path, read_limit::payload);
    if (!bytes || sha256_hex(*bytes) != file.sha256) return std::nullopt;
    return std::move(*bytes);
}

}  // namespace kalemo::kho
