#include "import/import_batch.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <atomic>
#include <filesystem>

#include "import/decode.hpp"
#include "import/photo_record.hpp"
#include "lib/root_grants.hpp"
#include "lib/dir_walk.hpp"
#include "lib/file_types.hpp"
#include "lib/process_state.hpp"
#include "lib/records.hpp"

namespace kalemo::import {

namespace {

void send(Channel& channel, const ImportEvent& event) {
    // A page that stopped listening must not stop the batch.
    try {
        channel.send(JsonText::raw(to_json(event)));
    } catch (...) {}
}

bool walk(const std::filesystem::path& folder, const std::function<bool()>& keep_going, std::vector<std::string>& out) {
    auto entries = DirWalk::open(folder);
    if (!entries) return true;  // unreadable folders are skipped
    while (true) {
        if (!keep_going()) return false;
        auto entry = collect_dir_entries(*entries);
        if (!entry) return true;
        if (entry->type == EntryType::directory) {
            if (!walk(entry->path, keep_going, out)) return false;
        } else if (entry->type == EntryType::regular && has_extension_in(entry->name, import_image_extensions)) {
            out.push_back(entry->path.string());
        }
    }
}

}  // namespace

std::vector<std::string> collect_image_files(const std::string& folder, const std::function<bool()>& keep_going) {
    std::vector<std::string> out;
    walk(folder, keep_going, out);
    return out;
}

std::vector<std::string> list_image_files(const std::string& folder) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return {};
    // Photos are not looked for through the whole disk or the system's folders.
    if (is_disk_root_or_system_folder(folder)) return {};
    return collect_image_files(folder, [] { return true; });
}

void run_import_batch(const std::vector<std::string>& paths, Channel& channel, std::uint64_t generation) {
    send(channel, ImportStarted{paths.size()});
    std::atomic<std::uint64_t> ok{0};
    std::atomic<std::uint64_t> failed{0};

    auto import_one_photo = [&](const std::string& path) {
        if (import_generation().load() != generation) return;
        auto record = build_image_meta(path);
        if (record) {
            ok.fetch_add(1);
            send(channel, std::move(*record));
        } else {
            failed.fetch_add(1);
            send(channel, ImportFailed{path, std::move(record.error())});
        }
    };
    // One task per photo: a JPEG's entropy decoding is sequential, so whole
    // photos per worker is what scales. The pool has one worker per core,
    // which also bounds how many decodes run at once.
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, paths.size(), 1),
        [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t i = range.begin(); i != range.end(); ++i) {
                try {
                    import_one_photo(paths[i]);
                } catch (const std::exception& e) {
                    failed.fetch_add(1);
                    send(channel, ImportFailed{paths[i], e.what()});
                }
            }
        },
        tbb::simple_partitioner());
    send(channel, ImportDone{ok.load(), failed.load()});
}

}  // namespace kalemo::import
