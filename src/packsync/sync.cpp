#include "packsync/sync.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

#include "kho/archive.hpp"
#include "lib/files.hpp"
#include "lib/leftovers.hpp"
#include "lib/message_text.hpp"
#include "lib/os_error.hpp"
#include "lib/record_codec.hpp"
#include "lib/staged_writes.hpp"
#include "lib/try.hpp"
#include "packsync/packs.hpp"

namespace kalemo::packsync {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view manifest_name = "manifest.json";
constexpr std::string_view staged_tag = ".incoming";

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

// Downloads are written beside their files under names of their own and put into place
// together once every one is in (StagedWrites), so a sync that fails changes no file of the pack.
class StagedFiles {
public:
    std::expected<void, std::string> stage(const fs::path& target, const std::vector<unsigned char>& bytes) {
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        if (ec) return std::unexpected("Tạo thư mục lỗi: " + os_error_text(ec));
        // Not synced: a file lost to a power cut no longer matches its digest and comes again.
        auto written = m_writes.stage(target, bytes);
        if (!written) return std::unexpected("Ghi file lỗi: " + written.error());
        return {};
    }

    std::expected<void, std::string> commit() {
        auto placed = m_writes.commit();
        if (!placed) return std::unexpected("Ghi file lỗi: " + placed.error());
        return {};
    }

    std::uint64_t size() const { return m_writes.size(); }

private:
    StagedWrites m_writes{std::string(staged_tag), Durability::rebuildable};
};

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

// The folders a sync is writing now: a second sync into one would mix two
// releases' files and delete what the other just stored.
class FolderClaim {
public:
    explicit FolderClaim(std::string folder) : m_folder(std::move(folder)) {
        std::lock_guard lock(mutex());
        m_held = running().insert(m_folder).second;
    }
    ~FolderClaim() {
        if (!m_held) return;
        std::lock_guard lock(mutex());
        running().erase(m_folder);
    }
    FolderClaim(const FolderClaim&) = delete;
    FolderClaim& operator=(const FolderClaim&) = delete;
    bool held() const { return m_held; }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::set<std::string>& running() {
        static std::set<std::string> folders;
        return folders;
    }
    std::string m_folder;
    bool m_held = false;
};

}  // namespace

std::expected<std::string, std::string> sync_pack(std::string_view release_url, const fs::path& dest_path,
                                                  const std::optional<fs::path>& packs, const PackSyncEvents& on_event,
                                                  const DownloadOptions& download) {
    KALEMO_TRY(base, release_download_base(release_url));
    if (!packs || !may_hold_pack(dest_path, *packs))
        return std::unexpected("Thư mục gói không hợp lệ: " + clip_for_message(dest_path.string()));
    fs::path dest = dest_path.lexically_normal();
    if (!dest.has_filename()) dest = dest.parent_path();
    const FolderClaim claim(dest.string());
    if (!claim.held())
        return std::unexpected("Một lần tải khác đang chạy vào thư mục này: " + clip_for_message(dest.string()));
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
    // What a sync or a write killed midway left here is removed, never a file the manifest lists.
    std::set<std::string_view> listed;
    for (const auto& file : manifest.files) listed.insert(file.path);
    remove_leftover_temporaries(dest, {staged_tag, ".tmp"}, true,
                                [&](const std::string& name) { return listed.contains(name); });
    on_event(PackSyncStarted{total, manifest.version});

    std::uint64_t kept = 0;
    StagedFiles downloads;
    for (std::uint64_t i = 0; i < total; ++i) {
        const ManifestFile& file = manifest.files[i];
        if (accepted_path(dest, file.path)) {
            if (has_digest(dest / file.path, file.sha256)) {
                ++kept;
            } else {
                KALEMO_TRY(bytes, download_bytes(base + "/" + release_asset_name(file.path), download,
                                                 ExpectedDigest{file.sha256, file.path}));
                KALEMO_TRY_VOID(downloads.stage(dest / file.path, bytes));
            }
        }
        on_event(PackSyncFile{i + 1, total, file.path});
    }
    KALEMO_TRY_VOID(downloads.commit());
    const std::uint64_t removed = remove_unlisted(dest, previous, manifest);
    // Stored last, so a folder whose manifest names a version holds that version's files. The
    // files are in; without their manifest the next sync cannot tell what to keep, so say so.
    if (!same_release)
        if (auto stored = atomic_write(dest / manifest_name, manifest_bytes); !stored)
            return std::unexpected(fmt::format("Ghi danh sách file của gói lỗi: {}", stored.error()));
    on_event(PackSyncDone{downloads.size(), removed, kept, manifest.version, manifest.kind});
    return manifest.kind;
}

}  // namespace kalemo::packsync
