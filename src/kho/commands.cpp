#include "kho/commands.hpp"

#include <future>
#include <set>

#include "kho/fetch.hpp"
#include "kho/maintenance.hpp"
#include "kho/store.hpp"
#include "lib/encoding.hpp"
#include "lib/json_writer.hpp"
#include "lib/records.hpp"

namespace kalemo::kho {

namespace {

JsonText progress(std::uint64_t done, std::uint64_t total) { return to_json_text(EnsureProgress{done, total}); }

void send(const ChannelPtr& channel, JsonText message) {
    // The page may have dropped the channel; progress is best effort.
    try {
        channel->send(std::move(message));
    } catch (...) {
    }
}

CommandResult kho_local(const Args& args, KhoStore* store) {
    KALEMO_TRY(text, args.string("kind"));
    KALEMO_TRY(kind, parse_kind(text));
    if (!store) return std::unexpected(std::string("KHO_UNAVAILABLE"));
    SharedCatalog catalog = store->cached_catalog(kind);
    KhoLocalStatus status{.enabled = store->config().enabled};
    if (catalog) {
        std::error_code ec;
        status.ready = kind == "font" || fs::is_directory(store->store_idx_dir(kind), ec);
        status.version = catalog->catalog.version;
        status.count = catalog->catalog.items.size();
    }
    return to_json_text(status);
}

CommandResult kho_set_legacy(const Args& args, KhoStore* store) {
    KALEMO_TRY(text, args.string("kind"));
    KALEMO_TRY(dir, args.optional_string("dir"));
    KALEMO_TRY(kind, parse_kind(text));
    if (!store) return std::unexpected(std::string("KHO_UNAVAILABLE"));
    std::error_code ec;
    if (dir && fs::is_directory(*dir, ec))
        store->set_legacy_folder(kind, fs::path(*dir));
    else
        store->set_legacy_folder(kind, std::nullopt);
    return JsonText::null();
}

CommandResult kho_sync(const Args& args, KhoStore* store) {
    KALEMO_TRY(text, args.string("kind"));
    KALEMO_TRY(kind, parse_kind(text));
    KALEMO_TRY(outcome, sync_catalog(store, kind));
    return to_json_text(KhoSyncResult{.version = outcome.catalog->catalog.version,
                                      .changed = outcome.changed,
                                      .count = outcome.catalog->catalog.items.size()});
}

struct Work {
    std::string id;
    KItem item;
};

CommandResult kho_ensure(const Args& args, KhoStore* store) {
    KALEMO_TRY(text, args.string("kind"));
    KALEMO_TRY(ids, args.strings("ids"));
    KALEMO_TRY(channel, args.channel("onEvent"));
    KALEMO_TRY(kind, parse_kind(text));

    std::vector<Work> work;
    std::set<std::string> seen;
    for (const auto& id : ids) {
        if (!seen.insert(id).second) continue;
        SharedCatalog catalog = store ? store->cached_catalog(kind) : nullptr;
        const KItem* item = catalog ? find_catalog_item(*catalog, id) : nullptr;
        if (item) work.push_back({id, *item});
    }
    const std::uint64_t total = work.size();
    std::uint64_t done = 0;
    send(channel, progress(0, total));

    std::vector<EnsureFailure> failures;
    auto fail = [&](const std::string& id, const std::string& error) { failures.push_back({id, error}); };
    bool offline = false;
    for (std::size_t start = 0; start < work.size(); start += 4) {
        const std::size_t stop = std::min(work.size(), start + 4);
        if (offline) {
            for (std::size_t n = start; n < stop; ++n) fail(work[n].id, "OFFLINE");
            done += stop - start;
            send(channel, progress(done, total));
            continue;
        }
        // Each fetch waits on its item's lock and on the network on a thread of its own, so
        // no pool thread that other commands need is parked behind a download.
        std::vector<std::future<std::pair<std::string, std::expected<void, std::string>>>> batch;
        for (std::size_t n = start; n < stop; ++n)
            batch.push_back(std::async(std::launch::async, ensure_item_task, store, kind, work[n].id, work[n].item));
        std::string abnormal;
        for (auto& task : batch) {
            try {
                auto [id, result] = task.get();
                if (!result) {
                    fail(id, result.error());
                    if (result.error() == "OFFLINE") offline = true;
                }
            } catch (const std::exception& e) {
                if (abnormal.empty()) abnormal = e.what();
            } catch (...) {
                if (abnormal.empty()) abnormal = "a fetch task ended abnormally";
            }
            ++done;
            if (abnormal.empty()) send(channel, progress(done, total));
        }
        if (!abnormal.empty()) return std::unexpected(abnormal);
    }
    return to_json_text(failures);
}

CommandResult kho_font_catalog(KhoStore* store) {
    SharedCatalog catalog = store ? store->cached_catalog("font") : nullptr;
    if (!catalog) return JsonText::null();
    Json o = Json::object();
    Json files = Json::array();
    for (const auto& item : catalog->catalog.items) files.push_back(Json{{"id", item.id}});
    o["files"] = std::move(files);
    for (const char* key : {"lookup", "names"}) {
        auto it = catalog->catalog.extra.find(key);
        o[key] = it == catalog->catalog.extra.end() ? Json(nullptr) : it->second;
    }
    o["version"] = catalog->catalog.version;
    // A generic value: written with its keys in sorted order.
    std::string text;
    append_json_value(text, o);
    return JsonText::raw(std::move(text));
}

std::string font_media_type(std::string name) {
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name.size() >= 4 && name.ends_with(".otf") ? "font/otf" : "font/ttf";
}

CommandResult kho_font_data(const Args& args, KhoStore* store) {
    KALEMO_TRY(file, args.string("file"));
    const std::string kind = "font";
    SharedDecodedItem decoded;
    for (int round = 0; round < 2; ++round) {
        SharedCatalog catalog = store ? store->cached_catalog(kind) : nullptr;
        if (!catalog) return std::unexpected(std::string("KHO_EMPTY"));
        const KItem* listed = find_catalog_item(*catalog, file);
        if (!listed) return std::unexpected(std::string("NOT_FOUND"));
        const KItem item = *listed;
        std::expected<SharedDecodedItem, std::string> got;
        {
            auto lock = store->item_lock(item.obj);
            std::lock_guard held(*lock);
            got = load_cached_item(store, kind, item);
            if (!*got) got = download_item(store, kind, item);
        }
        if (got) {
            decoded = *got;
            break;
        }
        if (got.error() != "KHO_STALE" || round == 1) return std::unexpected(got.error());
        if (auto synced = sync_catalog(store, kind); !synced) return std::unexpected(synced.error());
    }
    if (!decoded || decoded->empty()) return std::unexpected(std::string("NOT_FOUND"));
    auto chosen = decoded->find(file);
    if (chosen == decoded->end()) {
        // No entry carries the requested name: take the first by name, so the answer is stable.
        chosen = decoded->begin();
        for (auto it = decoded->begin(); it != decoded->end(); ++it)
            if (it->first < chosen->first) chosen = it;
    }
    return JsonText(Json(data_uri(font_media_type(file), *chosen->second)));
}

}  // namespace

void register_kho_commands(CommandTable& table, std::function<KhoStore*()> access) {
    auto bind = [access](auto body) {
        return [access, body](const Args& args, CommandContext&) -> CommandResult { return body(args, access()); };
    };
    table.add({.name = "kho_local", .run = RunOn::main, .handler = bind(kho_local)});
    table.add({.name = "kho_set_legacy", .run = RunOn::main, .handler = bind(kho_set_legacy)});
    table.add({.name = "kho_font_catalog",
               .run = RunOn::main,
               .handler = bind([](const Args&, KhoStore* store) { return kho_font_catalog(store); })});
    // These wait on the network and on item locks for minutes at worst: their bodies run on
    // the blocking pool so the task pool stays free for every other command.
    table.add({.name = "kho_sync", .run = RunOn::blocking, .handler = bind(kho_sync)});
    table.add({.name = "kho_ensure", .run = RunOn::blocking, .handler = bind(kho_ensure)});
    table.add({.name = "kho_font_data", .run = RunOn::blocking, .handler = bind(kho_font_data)});
}

void register_kho_commands(CommandTable& table) {
    register_kho_commands(table, [] { return kho_store(); });
}

}  // namespace kalemo::kho
