#pragma once
// Which local files the page may load through asset://localhost/, opened ready to serve.

#include <cstdint>
#include <string>
#include <string_view>

namespace kalemo::shell {

// An open file to serve, or the status that refuses the request. Owns its descriptor.
class AssetFile {
public:
    AssetFile() = default;
    AssetFile(int status, int fd, std::string mime, std::uint64_t size);
    ~AssetFile();
    AssetFile(AssetFile&& other) noexcept;
    AssetFile& operator=(AssetFile&& other) noexcept;
    AssetFile(const AssetFile&) = delete;
    AssetFile& operator=(const AssetFile&) = delete;

    int status() const { return status_; }  // 200, 403 or 404
    const std::string& mime() const { return mime_; }
    std::uint64_t size() const { return size_; }
    // Hands the descriptor over (to the response's stream); -1 when refused.
    int release_fd();

private:
    int status_ = 403;
    int fd_ = -1;
    std::string mime_;
    std::uint64_t size_ = 0;
};

// `method` is the request's HTTP method, `url_path` the URL's path, still percent-encoded.
// Only GET of a regular file whose real name (links followed) has an image, font or PSD
// extension, and whose size fits its type, is served. The file is opened without waiting
// (a FIFO put in its place answers at once) and judged by what was opened. May wait on a
// slow disk: call it off the main thread.
AssetFile open_asset(std::string_view method, std::string_view url_path);

// The URL's path (percent-encoded) as a local absolute path, "." and ".." resolved; empty when
// it is none.
std::string local_path_of_url(std::string_view url_path);

}  // namespace kalemo::shell
