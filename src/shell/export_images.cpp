/*
 * Parses size and path, has open_asset judge the file, and only then asks the source to decode it;
 * a refusal on the way returns a bare status.
 */
#include "shell/export_images.hpp"

#include <charconv>

#include "shell/asset_policy.hpp"

namespace kalemo::shell {

ExportImageAnswer export_image_answer(std::string_view method, std::string_view rest, const ExportImageSource& source) {
    const auto slash = rest.find('/');
    std::uint32_t size = 0;
    if (slash == std::string_view::npos || !source) return {};
    // The number must reach exactly to the slash: 800/a.jpg gives 800, while 800x/a.jpg, an empty
    // size or one past 32 bits answers 404.
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + slash, size);
    if (error != std::errc{} || end != rest.data() + slash) return {};
    const std::string_view url_path = rest.substr(slash);
    {
        const AssetFile file = open_asset(method, url_path);
        if (file.status() != 200) return {file.status()};
        // Fonts and PSD files are served to the page as they are, never decoded as photos.
        if (!file.mime().starts_with("image/") || file.mime() == "image/vnd.adobe.photoshop") return {403};
    }
    auto jpeg = source(local_path_of_url(url_path), size);
    if (!jpeg) return {404, nullptr, jpeg.error()};
    return {200, std::move(*jpeg), {}};
}

}  // namespace kalemo::shell
