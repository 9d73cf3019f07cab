/*
 * Serves the page's reads of one layout's text and images: check the path, read the file, check
 * what the bytes are, and put the cause of any failure into one message. The image readers that
 * take a store go through read_image_later and answer through `done`, while read_layout_bg returns
 * its answer directly; both ways end in image_answer. scan_layout_pack only lists a folder and
 * opens no file in it. Nothing is kept between calls.
 */
#include "layouts/reads.hpp"

#include <fmt/format.h>

#include <filesystem>

#include "layouts/disk.hpp"
#include "lib/encoding.hpp"
#include "lib/file_signatures.hpp"
#include "lib/file_types.hpp"
#include "lib/files.hpp"
#include "lib/names.hpp"
#include "lib/served_roots.hpp"

namespace kalemo::layouts {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view jpeg = "image/jpeg";
constexpr std::string_view png = "image/png";

// The order of the tests decides the answer: a file that is not there gives an empty optional,
// another read error gives `failure` with its text, and bytes that are no image give `failure`
// with not_an_image. `failure` is a template with one {}, picked at run time, hence fmt::runtime.
ImageAnswer image_answer(FileRead bytes, std::string_view mime, std::string_view failure) {
    if (!bytes) {
        if (bytes.error().not_found) return std::optional<std::string>{};
        return std::unexpected(fmt::format(fmt::runtime(failure), bytes.error().text));
    }
    if (!is_image_content(*bytes)) return std::unexpected(fmt::format(fmt::runtime(failure), not_an_image));
    return std::optional<std::string>{data_uri(mime, *bytes)};
}

void read_image_later(kho::KhoStore* store, const fs::path& path, std::string_view mime, std::string_view failure,
                      ImageDone done) {
    if (auto served = require_served_path(path); !served)
        return done(std::unexpected(fmt::format(fmt::runtime(failure), served.error())));
    // The callback may run after this function has returned and keeps `mime` and `failure` as
    // views, so both must point at text that outlives it; the callers here pass constants and
    // literals.
    read_layout_file(store, path, [mime, failure, done = std::move(done)](FileRead bytes) {
        done(image_answer(std::move(bytes), mime, failure));
    });
}

}  // namespace

std::expected<std::string, std::string> read_layout_json(const std::string& path) {
    if (auto served = require_served_path(path); !served)
        return std::unexpected(fmt::format("Đọc layout lỗi: {}", served.error()));
    auto text = read_file_text(path, read_limit::layout_json);
    if (!text) return std::unexpected(fmt::format("Đọc layout lỗi: {}", text.error()));
    if (!is_valid_utf8(*text)) return std::unexpected(fmt::format("Đọc layout lỗi: {}", not_utf8_text));
    if (!is_json_object_text(*text)) return std::unexpected(fmt::format("Đọc layout lỗi: {}", not_a_json_document));
    return std::move(*text);
}

void read_layout_bg_path(kho::KhoStore* store, const std::string& path, ImageDone done) {
    read_image_later(store, path, jpeg, "Đọc nền hi-res lỗi: {}", std::move(done));
}

void read_layout_fg_path(kho::KhoStore* store, const std::string& path, ImageDone done) {
    read_image_later(store, path, png, "Đọc overlay hi-res lỗi: {}", std::move(done));
}

void read_layout_sibling(kho::KhoStore* store, const std::string& path, const std::string& name, ImageDone done) {
    fs::path folder = fs::path(path).parent_path();
    // The name is tested before the join, because `folder / name` drops the folder when the name
    // is an absolute path. A bare "a.json" has no parent folder and answers nothing.
    if (folder.empty() || !is_safe_component(name)) return done(std::optional<std::string>{});
    read_image_later(store, folder / name, png, "Đọc mask lỗi: {}", std::move(done));
}

ImageAnswer read_layout_bg(const std::string& folder, const std::string& name) {
    if (!is_safe_component(name)) return std::optional<std::string>{};
    constexpr std::string_view failure = "Đọc nền hi-res lỗi: {}";
    const fs::path plate = fs::path(folder) / (name + ".bg.jpg");
    if (auto served = require_served_path(plate); !served)
        return std::unexpected(fmt::format(fmt::runtime(failure), served.error()));
    return image_answer(read_disk_file(plate), jpeg, failure);
}

std::expected<std::uint64_t, std::string> scan_layout_pack(const std::string& folder) {
    auto entries = list_folder(folder);
    if (!entries) return std::unexpected(fmt::format("Không mở được thư mục: {}", entries.error()));
    std::uint64_t count = 0;
    // Only the name counts: "A.BG.JPG" adds one whatever the entry's type.
    for (const auto& e : *entries)
        if (ends_with_ignoring_ascii_case(e.name, ".bg.jpg")) ++count;
    return count;
}

}  // namespace kalemo::layouts
