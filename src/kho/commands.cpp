/*
 * Answers the page's store commands. Arguments are read and the kind is checked first, then the
 * work goes to the store's catalogue, sync and download functions, and failures travel back as
 * short error texts. Quick commands return their result directly. kho_sync and kho_font_data can
 * wait on the network or a lock, so they run on a thread of their own, while kho_ensure hands its
 * items to an EnsureJob that advances from the completion callbacks. Catalogues are held through
 * shared pointers, so a lookup stays valid while it is used.
 */
#include "kho/commands.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "kho/fetch.hpp"
#include "kho/maintenance.hpp"
#include "kho/store.hpp"
#include "lib/encoding.hpp"
#include "lib/file_types.hpp"
#include "lib/json_writer.hpp"
#include "lib/own_thread.hpp"
#include "lib/records.hpp"
#include "lib/root_grants.hpp"
#include "lib/try.hpp"

namespace kalemo::kho {

namespace {

JsonText progress(std::uint64_t done, std::uint64_t total) { return to_json_text(EnsureProgress{done, total}); }

void send(const ChannelPtr& channel, JsonText message) {
    // The page may have dropped the channel; progress is best effort.
    try {
        channel->send(std::move(message));
    } catch (...) {}
}

// The kind is parsed before the store is looked at, so a bad kind gives its own error even with no
// store. Without a cached catalogue the status keeps its defaults and only enabled is filled in.
CommandResult kho_local(const Args& args, KhoStore* store) {
    KALEMO_TRY(text, args.string("kind"));
    KALEMO_TRY(kind, parse_kind(text));
    if (!store) return std::unexpected(std::string("KHO_UNAVAILABLE"));
    SharedCatalog catalog = store->cached_catalog(kind);
    KhoLocalStatus status{.enabled = store->config().enabled};
    if (catalog) {
        std::error_code ec;
        // Fonts are ready as soon as their catalogue is cached; the other kinds also need their
        // idx folder. An error while looking at the folder counts as not ready.
        status.ready = kind == "font" || fs::is_directory(store->store_idx_dir(kind), ec);
        status.version = catalog->catalog.version;
        status.count = catalog->catalog.items.size();
    }
    return to_json_text(status);
}

// A dir that is absent or is not a directory clears the legacy folder and still succeeds. A
// directory the user has not been granted returns an error before the store is touched, so the
// earlier setting stays.
CommandResult kho_set_legacy(const Args& args, KhoStore* store) {
    KALEMO_TRY(text, args.string("kind"));
    KALEMO_TRY(dir, args.optional_string("dir"));
    KALEMO_TRY(kind, parse_kind(text));
    if (!store) return std::unexpected(std::string("KHO_UNAVAILABLE"));
    std::error_code ec;
    if (dir && fs::is_directory(*dir, ec)) {
        // The user's own library folder of the kind, if the user chose it.
        KALEMO_TRY_VOID(serve_granted_root(*dir));
        store->set_legacy_folder(kind, fs::path(*dir));
    } else
        store->set_legacy_folder(kind, std::nullopt);
    return JsonText::null();
}

CommandResult kho_sync(const std::string& kind, KhoStore* store) {
    KALEMO_TRY(outcome, sync_catalog(store, kind));
    return to_json_text(KhoSyncResult{.version = outcome.catalog->catalog.version,
                                      .changed = outcome.changed,
                                      .count = outcome.catalog->catalog.items.size()});
}

// Holds a copy of the item, so the job does not depend on the catalogue it was looked up in.
struct Work {
    std::string id;
    KItem item;
};

// One kho_ensure call in flight: batches of four items, each waiting for its lock without
// a thread and downloading on a thread of its own; the last item of the last batch answers.
class EnsureJob : public std::enable_shared_from_this<EnsureJob> {
public:
    // m_errors is declared after m_work and sized from the member, not from the parameter, which
    // has been moved from by then.
    EnsureJob(KhoStore* store, std::string kind, std::vector<Work> work, ChannelPtr channel, Answer answer)
        : m_store(store),
          m_kind(std::move(kind)),
          m_work(std::move(work)),
          m_channel(std::move(channel)),
          m_answer(std::move(answer)),
          m_errors(m_work.size()) {}

    // The job must already be owned by a shared_ptr, because next_batch calls shared_from_this.
    // The opening 0 of N goes out before an item runs, so it needs no lock.
    void start() {
        send(m_channel, progress(0, m_work.size()));
        next_batch();
    }

private:
    // Called by start and then by whichever item ends a batch, so one call at a time moves the job
    // on. With ten items and a connection lost in the first four, progress goes to 4, then 8, then
    // 10 as the loop fails the rest, and then the answer is sent.
    void next_batch() {
        for (;;) {
            std::size_t start = 0, stop = 0;
            {
                std::lock_guard lock(m_mutex);
                if (m_next >= m_work.size()) break;
                start = m_next;
                stop = std::min(m_work.size(), start + 4);
                m_next = stop;
                if (m_offline) {
                    // Offline already: the rest fail without reaching out.
                    for (std::size_t n = start; n < stop; ++n) m_errors[n] = "OFFLINE";
                    m_done += stop - start;
                    send(m_channel, progress(m_done, m_work.size()));
                    continue;
                }
                // Set to the whole batch before its first item starts, so an item that finishes
                // early cannot bring the count to zero while others are still to be started.
                m_running = stop - start;
            }
            for (std::size_t n = start; n < stop; ++n) {
                // The callback's copy keeps the job alive, as nothing else holds it once
                // kho_ensure has returned.
                auto self = shared_from_this();
                ensure_item_task(m_store, m_kind, m_work[n].id, m_work[n].item,
                                 [self, n](std::expected<void, std::string> result) { self->finished(n, result); });
            }
            return;
        }
        // Failures in the order the ids came, however the downloads finished.
        std::vector<EnsureFailure> failures;
        // No item is running by now, so the errors are read without the lock. An empty job comes
        // straight here and answers with an empty list.
        for (std::size_t n = 0; n < m_work.size(); ++n)
            if (m_errors[n]) failures.push_back({m_work[n].id, *m_errors[n]});
        m_answer(to_json_text(failures));
    }

    void finished(std::size_t n, const std::expected<void, std::string>& result) {
        bool batch_over = false;
        {
            std::lock_guard lock(m_mutex);
            if (!result) {
                m_errors[n] = result.error();
                // Only later batches are affected; items already running go on and may still
                // succeed from the cache or a finished download.
                if (result.error() == "OFFLINE") m_offline = true;
            }
            // Failed items count as done too, so the progress reaches the total.
            ++m_done;
            // Progress is sent under the lock so that the counts reach the page in order.
            send(m_channel, progress(m_done, m_work.size()));
            batch_over = --m_running == 0;
        }
        // Called after the lock is released: next_batch takes the same mutex, which is not
        // recursive.
        if (batch_over) next_batch();
    }

    // Not owned; the store has to outlive the job.
    KhoStore* m_store;
    std::string m_kind;
    std::vector<Work> m_work;
    ChannelPtr m_channel;
    Answer m_answer;
    std::mutex m_mutex;
    // m_next is the first item not yet handed out, and m_running counts the items of the current
    // batch still to finish. Both change only under m_mutex.
    std::size_t m_next = 0, m_running = 0;
    std::uint64_t m_done = 0;
    bool m_offline = false;
    std::vector<std::optional<std::string>> m_errors;  // per item of m_work
};

// The answer is given once: by the job when parsing succeeds, or here when it fails. It is copied
// into the job because the failure path below still needs it.
void kho_ensure(const Args& args, KhoStore* store, Answer answer) {
    auto parsed = [&]() -> std::expected<void, std::string> {
        KALEMO_TRY(text, args.string("kind"));
        KALEMO_TRY(ids, args.strings("ids"));
        KALEMO_TRY(channel, args.channel("onEvent"));
        KALEMO_TRY(kind, parse_kind(text));
        std::vector<Work> work;
        std::set<std::string> seen;
        for (const auto& id : ids) {
            if (!seen.insert(id).second) continue;
            SharedCatalog catalog = store ? store->cached_catalog(kind) : nullptr;
            // Ids not in the catalogue are dropped without an error. With no store or no catalogue
            // the list stays empty, so the job never touches the null store and reports 0 of 0.
            const KItem* item = catalog ? find_catalog_item(*catalog, id) : nullptr;
            if (item) work.push_back({id, *item});
        }
        std::make_shared<EnsureJob>(store, kind, std::move(work), channel, answer)->start();
        return {};
    }();
    if (!parsed) answer(std::unexpected(parsed.error()));
}

CommandResult kho_font_catalog(KhoStore* store) {
    SharedCatalog catalog = store ? store->cached_catalog("font") : nullptr;
    if (!catalog) return JsonText::null();
    Json o = Json::object();
    Json files = Json::array();
    for (const auto& item : catalog->catalog.items) files.push_back(Json{{"id", item.id}});
    o["files"] = std::move(files);
    // Passed on as the server sent them, or as null when absent, so the page finds both keys
    // either way.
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

std::string font_media_type(std::string_view name) {
    return ends_with_ignoring_ascii_case(name, ".otf") ? "font/otf" : "font/ttf";
}

// Tries at most twice. KHO_STALE means the payload no longer matches the catalogue, so the
// catalogue is synced once and the file looked up afresh; a second KHO_STALE is returned to the
// caller.
CommandResult font_data(const std::string& file, KhoStore* store) {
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
            // Held over both the cache check and the download, so a second caller for the same obj
            // waits and then finds the cached copy. It is released before the sync below.
            auto held = store->item_lock(item.obj)->acquire_blocking();
            got = load_cached_item(store, kind, item);
            if (!*got) got = download_item(store, kind, item);
        }
        if (got) {
            decoded = *got;
            break;
        }
        if (got.error() != "KHO_STALE" || round == 1) return std::unexpected(got.error());
        KALEMO_TRY_VOID(sync_catalog(store, kind));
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
    // Asks the accessor at each call, so a store set up or dropped after registration is noticed.
    auto bind = [access](auto body) {
        return [access, body](const Args& args, CommandContext&) -> CommandResult { return body(args, access()); };
    };
    table.add(command("kho_local", Handler(bind(kho_local))));
    table.add(command("kho_set_legacy", Handler(bind(kho_set_legacy))));
    table.add(command("kho_font_catalog",
                      Handler(bind([](const Args&, KhoStore* store) { return kho_font_catalog(store); }))));
    table.add(command("kho_sync", LaterHandler([access](const Args& args, CommandContext&, Answer answer) {
                          auto text = args.string("kind");
                          auto kind = text ? parse_kind(*text) : std::unexpected(text.error());
                          // A bad kind is answered at once, without starting a thread.
                          if (!kind) return answer(std::unexpected(kind.error()));
                          start_own_thread(
                              [store = access(), kind = std::move(*kind), answer] { answer(kho_sync(kind, store)); });
                      })));
    table.add(command("kho_ensure", LaterHandler([access](const Args& args, CommandContext&, Answer answer) {
                          kho_ensure(args, access(), std::move(answer));
                      })));
    table.add(command("kho_font_data", LaterHandler([access](const Args& args, CommandContext&, Answer answer) {
                          auto file = args.string("file");
                          if (!file) return answer(std::unexpected(file.error()));
                          start_own_thread(
                              [store = access(), file = std::move(*file), answer] { answer(font_data(file, store)); });
                      })));
}

void register_kho_commands(CommandTable& table) {
    register_kho_commands(table, [] { return kho_store(); });
}

}  // namespace kalemo::kho
