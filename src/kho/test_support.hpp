/*
 * Turns lists of TestItem into what the fake server hands out: payload archives, a catalogue whose
 * sizes and SHA-256 sums are computed from the same bytes, and an optional index archive. A test
 * takes a fresh folder, builds a store over it with the server's address and token, publishes a
 * kind and then syncs the store. Publishing alone changes only the server; the store learns of it
 * by its own requests.
 */
#pragma once
// Shared set-up of the store tests: a fresh folder, a store wired to a fake server, and
// catalogue builders.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "kho/store.hpp"
#include "kho/test_server.hpp"
#include "support/test_dir.hpp"

namespace kalemo::kho::testing {

inline std::filesystem::path fresh_dir(const std::string& name) {
    // Atomic and raised before use, so no two calls in one process share a suffix: a first call
    // with "listings" asks for "listings-1".
    static std::atomic<int> counter{0};
    return kalemo::testing::fresh_test_dir(name + "-" + std::to_string(++counter));
}

// Short limits so stalls end quickly; the connect limit stays generous for loaded machines.
inline RequestLimits test_limits() {
    return {.connect = std::chrono::milliseconds(5000),
            .catalog = std::chrono::milliseconds(3000),
            .index = std::chrono::milliseconds(3000),
            .item = std::chrono::milliseconds(3000)};
}

inline std::unique_ptr<KhoStore> store_for(FakeStore& server, const std::filesystem::path& root,
                                           RequestLimits limits = test_limits()) {
    // Copied so that the config callback refers to no server object; it keeps giving the address
    // and token read here.
    std::string base = server.base(), token = server.token;
    return std::make_unique<KhoStore>(KhoOptions{
        .root = root,
        .config =
            [base, token] {
                return StoreConfig{.enabled = true, .settings = StoreSettings{base, token}};
            },
        .limits = limits,
    });
}

struct TestItem {
    std::string cat, id, obj, ph;
    // The order is kept in the catalogue, and it matters for elements: the listing takes the first
    // entry's name as the element's path.
    std::vector<std::pair<std::string, std::string>> files;  // entry name, bytes
    // Packed anew at each call. The catalogue's sum and the payload served come from separate
    // calls, so they agree only while make_archive gives equal bytes for equal entries.
    std::string payload() const { return make_archive(files); }
};

// Without with_size only the payload's own "size" is left out; the files keep theirs.
inline nlohmann::json item_json(const TestItem& item, bool with_size = true) {
    nlohmann::json files = nlohmann::json::array();
    for (const auto& [name, data] : item.files)
        files.push_back({{"path", name}, {"size", data.size()}, {"sha256", sha256_of(data)}});
    nlohmann::json j = {
        {"cat", item.cat}, {"id", item.id}, {"obj", item.obj}, {"ph", item.ph}, {"sha256", sha256_of(item.payload())},
        {"files", files}};
    if (with_size) j["size"] = item.payload().size();
    return j;
}

inline nlohmann::json catalog_json(const std::string& kind, const std::string& version,
                                   const std::vector<TestItem>& items, const std::string* index_archive = nullptr,
                                   const std::vector<std::pair<std::string, std::string>>& index_files = {}) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& item : items) list.push_back(item_json(item));
    nlohmann::json j = {{"format", 3}, {"kind", kind}, {"version", version}, {"items", list}};
    // A null archive leaves the "index" key out altogether, and index_files is then ignored.
    if (index_archive) {
        nlohmann::json files = nlohmann::json::array();
        for (const auto& [name, data] : index_files)
            files.push_back({{"path", name}, {"size", data.size()}, {"sha256", sha256_of(data)}});
        j["index"] = {{"size", index_archive->size()}, {"sha256", sha256_of(*index_archive)}, {"files", files}};
    }
    return j;
}

// Publishes items (catalogue and payloads) and optionally an index on the fake server.
inline void publish(FakeStore& server, const std::string& kind, const std::string& version,
                    const std::vector<TestItem>& items,
                    const std::vector<std::pair<std::string, std::string>>& index_files = {}) {
    // Made and set even when there are no index files; the catalogue then gets a null pointer and
    // does not mention it.
    std::string archive = make_archive(index_files);
    server.set_index(kind, archive);
    server.set_catalog(kind, catalog_json(kind, version, items, index_files.empty() ? nullptr : &archive, index_files));
    for (const auto& item : items) server.set_item(item.obj, item.payload(), item.ph);
}

inline std::string text_of(const std::vector<unsigned char>& bytes) { return {bytes.begin(), bytes.end()}; }

}  // namespace kalemo::kho::testing
