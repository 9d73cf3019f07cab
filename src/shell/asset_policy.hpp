#pragma once
// Which local files the page may load through asset://localhost/.

#include <cstdint>
#include <string>
#include <string_view>

namespace kalemo::shell {

struct AssetDecision {
    int status = 403;  // 200, 403 or 404
    std::string path;  // the file to serve, when 200
    std::string mime;
    std::uint64_t size = 0;
};

// `method` is the request's HTTP method, `url_path` the URL's path, still
// percent-encoded. Only GET of regular files with an image, font or PSD
// extension is served.
AssetDecision decide_asset(std::string_view method, std::string_view url_path);

}  // namespace kalemo::shell
