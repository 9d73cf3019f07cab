#include "packsync/sync.hpp"

#include <set>
#include <system_error>
#include <vector>

#include "kho/archive.hpp"
#include "lib/files.hpp"
#include "lib/message_text.hpp"
#include "lib/os_error.hpp"
#include "lib/record_codec.hpp"
#include "lib/try.hpp"
#include "packsync/packs.hpp"

namespace kalemo::packsync {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view manifest_name = "manifest.json";

// A manifest path that may become a file of the folder: one safe relative name, reached
// through no link that would lead elsewhere.
bool accepted_path(const fs::path& root, std::string_view path) {
    return kho::is_safe_entry_name(path) && !reaches_through_link(root, fs::path(path));
}

bool has_digest(const fs::path& file, std::string_view sha256) {
    auto digest = kho::file_sha256_hex(file);
    return digest && same_digest(*digest, sha256);
}

std::string text_of(const std::vector<unsigned char>& bytes) { return {bytes.begin(), bytes.end()}; }

// The paths the stored manifest listed; none when there is none or it does not read, so
// that nothing is deleted on a guess.
std::set<std::string> previous_paths(const std::optional<std::vector<unsigned char>>& stored) {
    if (!stored) return {};
    auto manifest = parse_record<Manifest>(text_of(*stored));
    if (!manifest) return {};
    std::set<std::string> paths;
    for (const auto& file : manifest->files) paths.insert(file.path);
    return paths;
}

// A folder of our own for the downloads: a link or a file in its place is removed first.
std::expected<void, std::string> prepare_incoming(const fs::path& incoming) {
    std::error_code ec;
    auto status = fs::symlink_status(incoming, ec);
    if (fs::exists(status) && !fs::is_directory(status)) fs::remove(incoming, ec);
    fs::create_directories(incoming, ec);
    if (ec) return std::unexpected("Tạo thư mục lỗi: " + os_error_text(ec));
    return {};
}

std::expected<void, std::string> write_incoming(const fs::path& file, const std::vector<unsigned char>& bytes) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) return std::unexpected("Tạo thư mục lỗi: " + os_error_text(ec));
    // Not synced: a file lost to a power cut no longer matches its digest and comes again.
    auto written = atomic_write(file, bytes, Replace::existing, ".tmp", Durability::rebuildable);
    if (!written) return std::unexpected("Ghi file lỗi: " + written.error());
    return {};
}

std::expected<void, std::string> move_into_place(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    if (ec) return std::unexpected("Tạo thư mục lỗi: " + os_error_text(ec));
    fs::rename(from, to, ec);
    if (ec) return std::unexpected("Ghi file lỗi: " + os_error_text(ec));
    return {};
}

// Deletes the files the previous manifest listed that the new one does not; answers how
// many were deleted. Only regular files reached through no link are deleted.
std::uint64_t remove_unlisted(const fs::path& dest, const std::set<std::string>& previous, const Manifest& manifest) {
    std::set<std::string_view> listed;
    for (const auto& file : manifest.files) listed.insert(file.path);
    std::uint64_t removed = 0;
    for (const auto& path : previous) {
        if (listed.contains(path) || path == manifest_name || path.starts_with('.')) continue;
        if (!accepted_path(dest, path)) continue;
        const fs::path file = dest / path;
        std::error_code ec;
        if (!fs::is_regular_file(fs::symlink_status(file, ec))) continue;
        if (fs::remove(file, ec) && !ec) ++removed;
    }
    return removed;
}

}  // namespace

fs::path incoming_folder(const fs::path& dest) {
    fs::path folder = dest.lexically_normal();
    if (!folder.has_filename()) folder = folder.parent_path();
    return folder.parent_path() / ("." + folder.filename().string() + ".incoming");
}

std::expected<std::string, std::string> sync_pack(std::string_view release_url, const fs::path& dest_path,
                                                  const std::optional<fs::path>& packs, const PackSyncEvents& on_event,
                                                  const DownloadOptions& download) {
    KALEMO_TRY(base, release_download_base(release_url));
    if (!packs || !may_hold_pack(dest_path, *packs))
        return std::unexpected("Thư mục gói không hợp lệ: " + clip_for_message(dest_path.string()));
    const fs::path dest = dest_path.lexically_normal();
    std::error_code ec;
    fs::create_directories(dest, ec);
    if (ec) return std::unexpected("Không tạo được thư mục: " + os_error_text(ec));

    KALEMO_TRY(manifest_bytes, download_bytes(base + "/" + std::string(manifest_name), download));
    auto parsed = parse_record<Manifest>(text_of(manifest_bytes));
    if (!parsed) return std::unexpected("manifest.json hỏng: " + parsed.error());
    const Manifest& manifest = *parsed;
    // Read before anything changes: it says which files this program put here. The same
    // release again has nothing to delete and nothing to store.
    std::optional<std::vector<unsigned char>> stored;
    if (auto bytes = read_file_bytes(dest / manifest_name)) stored = std::move(*bytes);
    const bool same_release = stored == manifest_bytes;
    const std::set<std::string> previous = same_release ? std::set<std::string>{} : previous_paths(stored);
    const std::uint64_t total = manifest.files.size();
    on_event(PackSyncStarted{total, manifest.version});

    const fs::path incoming = incoming_folder(dest);
    bool incoming_ready = false;
    std::uint64_t kept = 0;
    std::vector<std::string> waiting;  // downloaded into the incoming folder, in manifest order
    std::set<std::string_view> seen;
    for (std::uint64_t i = 0; i < total; ++i) {
        const ManifestFile& file = manifest.files[i];
        if (accepted_path(dest, file.path)) {
            if (has_digest(dest / file.path, file.sha256)) {
                ++kept;
            } else {
                if (!incoming_ready) KALEMO_TRY_VOID(prepare_incoming(incoming));
                incoming_ready = true;
                const fs::path waiting_file = incoming / file.path;
                // The incoming folder is this program's own; a link in it is not written through.
                if (!reaches_through_link(incoming, file.path)) {
                    // A file a failed sync already fetched is not fetched again.
                    if (!has_digest(waiting_file, file.sha256)) {
                        KALEMO_TRY(bytes, download_bytes(base + "/" + release_asset_name(file.path), download,
                                                         ExpectedDigest{file.sha256, file.path}));
                        KALEMO_TRY_VOID(write_incoming(waiting_file, bytes));
                    }
                    if (seen.insert(file.path).second) waiting.push_back(file.path);
                }
            }
        }
        on_event(PackSyncFile{i + 1, total, file.path});
    }

    for (const auto& path : waiting) KALEMO_TRY_VOID(move_into_place(incoming / path, dest / path));
    const std::uint64_t removed = remove_unlisted(dest, previous, manifest);
    // Stored last, so a folder whose manifest names a version holds that version's files.
    if (!same_release) (void)atomic_write(dest / manifest_name, manifest_bytes);
    fs::remove_all(incoming, ec);
    on_event(PackSyncDone{waiting.size(), removed, kept, manifest.version, manifest.kind});
    return manifest.kind;
}

}  // namespace kalemo::packsync
