/*
 * Builds the record of a photo, keeping finished ones as JSON files named by a hash of the path
 * and the file's stamp. A build stats the photo, looks for its record and, on a miss, decodes,
 * makes the thumbnail and stores the result. The record folder is the only state shared between
 * threads; until it is set, builds work without the cache.
 */
#include "import/photo_record.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <mutex>

#include "import/decode.hpp"
#include "import/jpeg_uri.hpp"
#include "lib/encoding.hpp"
#include "lib/files.hpp"
#include "lib/try.hpp"

namespace kalemo::import {

namespace fs = std::filesystem;

namespace {

// Raised whenever the record's content or form changes, so old files are missed.
constexpr std::uint32_t record_version = 2;  // 2: thumbnails converted from the photo's colour profile

// Guards record_folder. Readers copy the path out under the lock, so no reference to it outlives
// the lock.
std::mutex folder_mutex;
std::shared_ptr<const fs::path> record_folder;

struct FileStamp {
    std::uint64_t size = 0;
    unsigned __int128 mtime_ns = 0;
    std::time_t mtime_seconds = 0;
};

std::optional<FileStamp> stamp_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    FileStamp stamp;
    stamp.size = static_cast<std::uint64_t>(st.st_size);
    stamp.mtime_seconds = st.st_mtim.tv_sec;
    // A negative time would wrap when cast to unsigned, so times before 1970 leave mtime_ns at 0;
    // mtime_seconds still holds the real time for the date text.
    if (st.st_mtim.tv_sec >= 0)
        stamp.mtime_ns = static_cast<unsigned __int128>(st.st_mtim.tv_sec) * 1000000000u +
                         static_cast<unsigned __int128>(st.st_mtim.tv_nsec);
    return stamp;
}

std::string local_time_text(std::time_t t) {
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return "0000-00-00 00:00:00";
    char buffer[32];
    if (std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &tm) == 0) return "0000-00-00 00:00:00";
    return buffer;
}

std::optional<ImageMeta> cached_record(const fs::path& file, const std::string& path) {
    auto text = read_file_text(file, read_limit::record);
    if (!text) return std::nullopt;
    auto record = parse_record<ImageMeta>(*text);
    // The file name is only a 64-bit hash, so the stored path must match too: a collision reads as
    // a miss instead of returning another photo's record.
    if (!record || record->path != path) return std::nullopt;
    return std::move(*record);
}

}  // namespace

void init_photo_thumbs_dir(const fs::path& folder) {
    // The folder is kept even if it could not be created; lookups then miss and photos are
    // decoded.
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    std::lock_guard lock(folder_mutex);
    record_folder = std::make_shared<const fs::path>(folder);
}

std::optional<fs::path> photo_thumbs_dir() {
    std::lock_guard lock(folder_mutex);
    if (!record_folder) return std::nullopt;
    return *record_folder;
}

std::string image_id_of(const std::string& path) {
    SipHasher13 h;
    h.write(path);
    // Closes the path with a byte that never occurs in valid UTF-8. The ids depend on it, as they
    // do on the path's exact spelling: two spellings of one file give two ids.
    h.write_u8(0xff);
    return "img_" + hex16(h.finish());
}

std::vector<std::string> path_ids_of(const std::vector<std::string>& paths) {
    std::vector<std::string> ids;
    ids.reserve(paths.size());
    for (const auto& p : paths) ids.push_back(image_id_of(p));
    return ids;
}

// The order and width of these writes are part of the key: changing either orphans the records
// already on disk. The 128-bit time goes in as its low half, then its high half.
std::uint64_t record_key(const std::string& path, std::uint64_t size, unsigned __int128 mtime_ns) {
    SipHasher13 h;
    h.write(path);
    h.write_u8(0xff);
    h.write_u64(size);
    h.write_u64(static_cast<std::uint64_t>(mtime_ns));
    h.write_u64(static_cast<std::uint64_t>(mtime_ns >> 64));
    const unsigned char version[4] = {static_cast<unsigned char>(record_version), 0, 0, 0};
    h.write(std::span<const unsigned char>(version));
    return h.finish();
}

bool is_black_and_white(const RgbImage& image) {
    const RgbImage small = resample_area(image, fit_inside(image.width, image.height, 64));
    const std::size_t count = static_cast<std::size_t>(small.width) * small.height;
    if (count == 0) return false;
    float total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = small.pixels.data() + i * 3;
        const float mx = std::max({p[0], p[1], p[2]});
        const float mn = std::min({p[0], p[1], p[2]});
        // Saturation as in HSV: (200, 180, 190) gives 20 / 200 = 0.1. Black counts as 0, which
        // also avoids dividing by zero. The mean lets a little colour pass: a grey image with 5%
        // pure red averages 0.05 and is still black and white.
        total += mx == 0 ? 0.0f : (mx - mn) / mx;
    }
    return total / static_cast<float>(count) < 0.06f;
}

std::expected<ImageMeta, std::string> build_image_meta(const std::string& path) {
    const auto folder = photo_thumbs_dir();
    // Taken before decoding, so if the photo changes meanwhile, its record is filed under the old
    // stamp and the next build with the new stamp misses it.
    const auto stamp = stamp_of(path);
    std::optional<fs::path> record_file;
    if (folder && stamp) {
        record_file = *folder / (hex16(record_key(path, stamp->size, stamp->mtime_ns)) + ".json");
        if (auto hit = cached_record(*record_file, path)) return std::move(*hit);
    }

    KALEMO_TRY(photo, decode_photo(path, thumb_size));

    ImageMeta meta;
    meta.id = image_id_of(path);
    meta.path = path;
    meta.name = fs::path(path).filename().string();
    meta.width = photo.upright.width;
    meta.height = photo.upright.height;
    // The height is raised to at least 1 so that the division is defined; 4000 × 3000 gives about
    // 1.33.
    meta.ratio = static_cast<float>(meta.width) / static_cast<float>(std::max<std::uint32_t>(meta.height, 1));
    if (photo.exif.captured)
        meta.capturedAt = *photo.exif.captured;
    else if (stamp)
        meta.capturedAt = local_time_text(stamp->mtime_seconds);
    else
        meta.capturedAt = "0000-00-00 00:00:00";

    // Fitted from the upright size rather than that of the decoded pixels, so the record's
    // dimensions set the thumbnail's shape: 4000 × 3000 scales by 0.08 to 320 × 240.
    const RgbImage thumb = resample_area(photo.image, fit_inside(meta.width, meta.height, thumb_size));
    // Only the thumbnail is needed from here on. The pixels are freed before the lease is
    // released, so the lease covers them for as long as they are held.
    photo.image = {};
    photo.lease.release();
    KALEMO_TRY(jpeg, sized_jpeg_data_uri(thumb, thumb_quality));
    meta.thumb = std::move(jpeg);
    meta.isBw = is_black_and_white(thumb);

    // A record that cannot be stored is still a record: the next import decodes again. A
    // record lost to a power cut is rebuilt the same way, so it is not synced.
    if (record_file)
        (void)atomic_write(*record_file, to_json(meta), Replace::existing, ".tmp", Durability::rebuildable);
    return meta;
}

}  // namespace kalemo::import
