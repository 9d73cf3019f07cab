/*
 * Builds the tagged JSON of the two event variants and binds the catalogue entry points to the
 * shared codec. Each array of names must follow the order of the alternatives in its variant.
 */
#include "lib/records.hpp"

#include <array>

namespace kalemo {

namespace {

template <class Variant, std::size_t N>
std::string write_tagged(const Variant& event, const std::array<std::string_view, N>& kinds) {
    // Stops a missing or extra name at compile time, but not two swapped ones.
    static_assert(std::variant_size_v<Variant> == N);
    JsonWriter w;
    w.begin_object();
    w.key("kind").string(kinds[event.index()]);
    std::visit([&](const auto& alternative) { codec::write_fields(w, alternative); }, event);
    w.end_object();
    return w.take();
}

}  // namespace

std::string serialize_catalog(const Catalog& catalog) { return to_json(catalog); }

std::expected<Catalog, std::string> deserialize_catalog(std::string_view bytes) { return parse_record<Catalog>(bytes); }

std::string to_json(const ImportEvent& event) {
    return write_tagged(event, std::array<std::string_view, 4>{"started", "image", "failed", "done"});
}

std::string to_json(const PackSyncEvent& event) {
    return write_tagged(event, std::array<std::string_view, 3>{"started", "file", "done"});
}

}  // namespace kalemo
