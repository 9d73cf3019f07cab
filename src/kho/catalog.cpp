#include "kho/catalog.hpp"

#include <limits>
#include <set>

#include "lib/json.hpp"

namespace kalemo::kho {

namespace {

using nlohmann::json;

struct Unreadable {};

const json* member(const json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const json& required(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value) throw Unreadable{};
    return *value;
}

std::string text(const json& value) {
    if (!value.is_string()) throw Unreadable{};
    return value.get<std::string>();
}

std::optional<std::string> text_or_null(const json* value) {
    if (!value || value->is_null()) return std::nullopt;
    return text(*value);
}

std::uint64_t unsigned_number(const json* value, std::uint64_t max = std::numeric_limits<std::uint64_t>::max()) {
    if (!value) return 0;
    if (!value->is_number_unsigned()) throw Unreadable{};
    auto n = value->get<std::uint64_t>();
    if (n > max) throw Unreadable{};
    return n;
}

bool boolean(const json* value) {
    if (!value) return false;
    if (!value->is_boolean()) throw Unreadable{};
    return value->get<bool>();
}

const json& object(const json& value) {
    if (!value.is_object()) throw Unreadable{};
    return value;
}

std::vector<KFile> files_of(const json* value) {
    std::vector<KFile> files;
    if (!value) return files;
    if (!value->is_array()) throw Unreadable{};
    for (const auto& entry : *value) {
        const json& f = object(entry);
        files.push_back({.path = text(required(f, "path")),
                         .size = unsigned_number(member(f, "size")),
                         .sha256 = text(required(f, "sha256"))});
    }
    return files;
}

KItem item_of(const json& value) {
    const json& o = object(value);
    KItem item;
    if (const json* cat = member(o, "cat")) item.cat = text(*cat);
    item.id = text(required(o, "id"));
    item.added = text_or_null(member(o, "added"));
    item.free = boolean(member(o, "free"));
    item.obj = text(required(o, "obj"));
    item.thumb = text_or_null(member(o, "thumb"));
    item.ph = text(required(o, "ph"));
    item.size = unsigned_number(member(o, "size"));
    item.sha256 = text(required(o, "sha256"));
    item.files = files_of(member(o, "files"));
    return item;
}

constexpr const char* known_top[] = {"format", "kind", "version", "cats", "index", "items"};

bool is_known_top(const std::string& key) {
    for (const char* k : known_top)
        if (key == k) return true;
    return false;
}

// Keys every record reader knows, at any depth; a repeat of one of them is refused.
bool is_known_key(const std::string& key) {
    static const std::set<std::string> keys = {"format", "kind", "version", "cats", "index", "items",
                                               "cat", "id", "added", "free", "obj", "thumb", "ph",
                                               "size", "sha256", "files", "path"};
    return keys.contains(key);
}

Json file_json(const KFile& f) {
    Json o = Json::object();
    o["path"] = f.path;
    o["size"] = f.size;
    o["sha256"] = f.sha256;
    return o;
}

Json files_json(const std::vector<KFile>& files) {
    Json a = Json::array();
    for (const auto& f : files) a.push_back(file_json(f));
    return a;
}

Json optional_text(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

}  // namespace

std::expected<Catalog, std::string> read_catalog(std::span<const unsigned char> bytes) {
    // Repeated keys are detected while parsing, since the document keeps only one of them.
    std::vector<std::set<std::string>> seen;
    bool repeated = false;
    auto callback = [&](int, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start: seen.emplace_back(); break;
            case json::parse_event_t::object_end:
                if (!seen.empty()) seen.pop_back();
                break;
            case json::parse_event_t::key:
                if (!seen.empty()) {
                    auto key = parsed.get<std::string>();
                    if (!seen.back().insert(key).second && is_known_key(key)) repeated = true;
                }
                break;
            default: break;
        }
        return true;
    };
    json doc;
    try {
        doc = json::parse(bytes.begin(), bytes.end(), callback);
    } catch (const std::exception&) {
        return std::unexpected(std::string("unreadable"));
    }
    if (repeated) return std::unexpected(std::string("repeated member"));
    try {
        const json& o = object(doc);
        Catalog c;
        c.format = static_cast<std::uint32_t>(unsigned_number(member(o, "format"), std::numeric_limits<std::uint32_t>::max()));
        c.kind = text(required(o, "kind"));
        c.version = text(required(o, "version"));
        if (const json* cats = member(o, "cats")) {
            if (!cats->is_array()) throw Unreadable{};
            for (const auto& cat : *cats) c.cats.push_back(text(cat));
        }
        if (const json* index = member(o, "index"); index && !index->is_null()) {
            const json& io = object(*index);
            c.index = KIndex{.size = unsigned_number(member(io, "size")),
                             .sha256 = text(required(io, "sha256")),
                             .files = files_of(member(io, "files"))};
        }
        const json& items = required(o, "items");
        if (!items.is_array()) throw Unreadable{};
        for (const auto& item : items) c.items.push_back(item_of(item));
        for (auto it = o.begin(); it != o.end(); ++it)
            if (!is_known_top(it.key())) c.extra.emplace(it.key(), it.value());
        return c;
    } catch (const Unreadable&) {
        return std::unexpected(std::string("unreadable"));
    } catch (const std::exception&) {
        return std::unexpected(std::string("unreadable"));
    }
}

std::string write_catalog(const Catalog& c) {
    Json o = Json::object();
    o["format"] = c.format;
    o["kind"] = c.kind;
    o["version"] = c.version;
    o["cats"] = c.cats;
    if (c.index) {
        Json index = Json::object();
        index["size"] = c.index->size;
        index["sha256"] = c.index->sha256;
        index["files"] = files_json(c.index->files);
        o["index"] = std::move(index);
    } else {
        o["index"] = nullptr;
    }
    Json items = Json::array();
    for (const auto& item : c.items) {
        Json i = Json::object();
        i["cat"] = item.cat;
        i["id"] = item.id;
        i["added"] = optional_text(item.added);
        i["free"] = item.free;
        i["obj"] = item.obj;
        i["thumb"] = optional_text(item.thumb);
        i["ph"] = item.ph;
        i["size"] = item.size;
        i["sha256"] = item.sha256;
        i["files"] = files_json(item.files);
        items.push_back(std::move(i));
    }
    o["items"] = std::move(items);
    std::string out = o.dump();
    // Extra members are generic values: a sorted-key dump of each, spliced in before the
    // closing brace so they follow `items`.
    if (!c.extra.empty()) {
        out.pop_back();
        for (const auto& [key, value] : c.extra) {
            out += ',';
            out += json(key).dump();
            out += ':';
            out += value.dump();
        }
        out += '}';
    }
    return out;
}

std::string store_id(const KItem& item) { return item.cat.empty() ? item.id : item.cat + "/" + item.id; }

SharedCatalog index_catalog(Catalog catalog) {
    auto cached = std::make_shared<CachedCatalog>();
    cached->catalog = std::move(catalog);
    const auto& items = cached->catalog.items;
    for (std::size_t n = 0; n < items.size(); ++n) {
        cached->by_id[store_id(items[n])] = n;
        for (const auto& f : items[n].files) cached->by_file[f.path] = n;
    }
    return cached;
}

const KItem* find_catalog_item(const CachedCatalog& cached, std::string_view id) {
    auto it = cached.by_id.find(std::string(id));
    return it == cached.by_id.end() ? nullptr : &cached.catalog.items[it->second];
}

const KItem* find_catalog_entry(const CachedCatalog& cached, std::string_view relative_path) {
    auto it = cached.by_file.find(std::string(relative_path));
    return it == cached.by_file.end() ? nullptr : &cached.catalog.items[it->second];
}

}  // namespace kalemo::kho
