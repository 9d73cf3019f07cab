#pragma once
// Print photos read by the page as binary from its own scheme:
// "/export-image/<size>/<local path, percent-encoded>" answers the photo fitted in size × size as
// a JPEG, the picture `get_export_image` answers as a data URI, without the base64 text the page
// would decode first. Only a picture file the asset rules serve is decoded.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kalemo::shell {

// A photo for print: the picture at a local path fitted in size × size (0: the default size),
// as JPEG bytes shared with whoever keeps them, or why it could not be made. Called off the
// main thread.
using ExportImageSource = std::function<std::expected<std::shared_ptr<const std::vector<unsigned char>>, std::string>(
    const std::string& path, std::uint32_t size)>;

inline constexpr std::string_view export_image_prefix = "/export-image/";

struct ExportImageAnswer {
    int status = 404;  // 200, 403 or 404
    std::shared_ptr<const std::vector<unsigned char>> jpeg;
    std::string failure;  // the source's text when it could not make the picture
};

// `rest` is what follows the prefix in the URL's path. Only GET of a regular picture file that
// the asset rules serve (judged by its signature, links followed) reaches `source`. May decode
// for a second or more: call it off the main thread.
ExportImageAnswer export_image_answer(std::string_view method, std::string_view rest, const ExportImageSource& source);

}  // namespace kalemo::shell
