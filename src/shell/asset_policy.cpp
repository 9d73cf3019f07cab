#include "shell/asset_policy.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "lib/file_signatures.hpp"

#include "shell/mime.hpp"

namespace kalemo::shell {

namespace {

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;

// What the bytes must be for a name of the type: the name alone proves nothing.
enum class Content { image, font, psd };

struct AssetType {
    std::string_view extension;
    Content content;
    // The web process holds a whole resource in memory: each type gets what its real
    // files need and no more.
    std::uint64_t max_size;
};

constexpr std::uint64_t image_max = 256 * MiB;
constexpr std::array<AssetType, 16> asset_types{{
    {"jpg", Content::image, image_max},
    {"jpeg", Content::image, image_max},
    {"png", Content::image, image_max},
    {"gif", Content::image, image_max},
    {"webp", Content::image, image_max},
    {"bmp", Content::image, image_max},
    {"tif", Content::image, image_max},
    {"tiff", Content::image, image_max},
    {"svg", Content::image, 16 * MiB},  // parsed whole as text
    {"ttf", Content::font, 64 * MiB},
    {"otf", Content::font, 64 * MiB},
    {"ttc", Content::font, 64 * MiB},
    {"woff", Content::font, 64 * MiB},
    {"woff2", Content::font, 64 * MiB},
    {"psd", Content::psd, 512 * MiB},
    {"psb", Content::psd, 512 * MiB},
}};

std::optional<AssetType> asset_type(std::string_view extension) {
    for (const auto& type : asset_types)
        if (type.extension == extension) return type;
    return std::nullopt;
}

bool holds(Content content, std::span<const unsigned char> head) {
    switch (content) {
        case Content::image: return is_image_content(head);
        case Content::font: return is_font_content(head);
        case Content::psd: return is_psd_content(head);
    }
    return false;
}

// Whether the opened file's first bytes are of the type its name claims.
bool content_fits(int fd, Content content) {
    std::vector<unsigned char> head(picture_head_bytes);
    const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
    if (got <= 0) return false;
    head.resize(static_cast<std::size_t>(got));
    return holds(content, head);
}

int status_for(int error) { return error == ENOENT || error == ENOTDIR ? 404 : 403; }

}  // namespace

std::string local_path_of_url(std::string_view url_path) {
    std::string encoded(url_path);
    // Refuse encoded NULs and slashes inside a segment: a path is one string of segments.
    char* raw = g_uri_unescape_string(encoded.c_str(), "/");
    if (!raw) return {};
    std::string decoded(raw);
    g_free(raw);
    if (decoded.empty() || decoded.front() != '/') return {};
    char* canonical = g_canonicalize_filename(decoded.c_str(), "/");
    std::string path(canonical);
    g_free(canonical);
    return path;
}

AssetFile::AssetFile(int status, int fd, std::string mime, std::uint64_t size)
    : status_(status), fd_(fd), mime_(std::move(mime)), size_(size) {}

AssetFile::~AssetFile() {
    if (fd_ >= 0) ::close(fd_);
}

AssetFile::AssetFile(AssetFile&& other) noexcept
    : status_(other.status_), fd_(std::exchange(other.fd_, -1)), mime_(std::move(other.mime_)), size_(other.size_) {}

AssetFile& AssetFile::operator=(AssetFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        status_ = other.status_;
        fd_ = std::exchange(other.fd_, -1);
        mime_ = std::move(other.mime_);
        size_ = other.size_;
    }
    return *this;
}

int AssetFile::release_fd() { return std::exchange(fd_, -1); }

AssetFile open_asset(std::string_view method, std::string_view url_path) {
    if (method != "GET") return {};
    std::string path = local_path_of_url(url_path);
    if (path.empty()) return {};
    // The link's own name says nothing: the file it leads to is judged.
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved)) return {status_for(errno), -1, {}, 0};
    auto type = asset_type(extension_of(resolved));
    if (!type) return {};
    // Not following a link swapped in since, and not waiting for a FIFO's writer.
    int fd = ::open(resolved, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {status_for(errno), -1, {}, 0};
    AssetFile file(403, fd, std::string(mime_for_extension(type->extension)), 0);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return {};
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > type->max_size || !content_fits(fd, type->content)) return {};
    return {200, file.release_fd(), file.mime(), size};
}

}  // namespace kalemo::shell
