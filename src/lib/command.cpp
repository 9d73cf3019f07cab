/*
 * Checks, reads and answers the commands the page calls. A CommandSpec says which arguments a
 * command takes and how it answers: argument_failure holds a whole argument object against it,
 * while Args reads single values by key and tests their types itself, so it also works without a
 * spec. command() joins a handler with its spec, and CommandTable keeps the result by name. Answer
 * wraps the reply so that it is settled once, even when copies of it are in use on several
 * threads. Bad arguments come back as text, not as exceptions.
 */
#include "lib/command.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <limits>

#include "lib/failure_words.hpp"
#include "lib/message_text.hpp"

namespace kalemo {

namespace {

// The key under which the page's channel object carries its id.
constexpr std::string_view channel_key = "__kfChannel";

std::string invalid_type(const Json& value, std::string_view expected) {
    return wrong_type(describe_json_value(value), expected);
}

// Why one short text does not fit: longer than `max_bytes`, or a path piece with a NUL inside.
std::optional<std::string> short_text_failure(std::string_view text, bool is_path,
                                              std::size_t max_bytes = short_text_max_bytes) {
    // Sizes are bytes of UTF-8, not letters: "ế" counts as 3.
    if (text.size() > max_bytes) return text_too_long(text.size(), max_bytes);
    // JSON text may hold a NUL, but system calls end a path there and would open a different file.
    if (is_path && text.find('\0') != std::string_view::npos) return nul_in_path();
    return std::nullopt;
}

std::optional<std::string> string_failure(const Json& value, bool is_path,
                                          std::size_t max_bytes = short_text_max_bytes) {
    if (!value.is_string()) return invalid_type(value, expected_kind::text);
    return short_text_failure(value.get_ref<const std::string&>(), is_path, max_bytes);
}

std::optional<std::string> list_failure(const Json& value) {
    if (!value.is_array()) return invalid_type(value, expected_kind::sequence);
    if (value.size() > list_max_items) return list_too_long(value.size(), list_max_items);
    return std::nullopt;
}

// The failure of one present, non-null argument against its key's type.
std::optional<std::string> value_failure(const ArgKey& key, const Json& value) {
    // Each case stops at its first failure, and the text does not name the argument;
    // argument_failure adds the command and the key.
    switch (key.type) {
        case ArgType::text: return string_failure(value, false);
        case ArgType::path: return string_failure(value, true);
        case ArgType::name:
            // An over-long name gets its own wording here, which leaves string_failure below with
            // the type and the NUL test; its size limit is the same and can no longer fail.
            if (value.is_string() && value.get_ref<const std::string&>().size() > name_max_bytes)
                return name_too_long(value.get_ref<const std::string&>().size(), name_max_bytes);
            return string_failure(value, true, name_max_bytes);
        case ArgType::long_text:
            if (!value.is_string()) return invalid_type(value, expected_kind::text);
            if (value.get_ref<const std::string&>().size() > key.max_bytes)
                return text_too_long(value.get_ref<const std::string&>().size(), key.max_bytes);
            return std::nullopt;
        case ArgType::texts:
        case ArgType::paths: {
            if (auto failure = list_failure(value)) return failure;
            for (const auto& item : value)
                if (auto failure = string_failure(item, key.type == ArgType::paths)) return failure;
            return std::nullopt;
        }
        case ArgType::path_pairs: {
            if (auto failure = list_failure(value)) return failure;
            for (const auto& item : value) {
                // The type comes before the length: the text "ab" is refused as no pair at all,
                // the list ["a"] as one of the wrong length.
                if (!item.is_array()) return invalid_type(item, expected_kind::pair);
                if (item.size() != 2) return wrong_length(item.size(), expected_kind::pair);
                for (const auto& part : item)
                    if (auto failure = string_failure(part, true)) return failure;
            }
            return std::nullopt;
        }
        case ArgType::channel: {
            // A channel arrives as an object such as {"__kfChannel": 7}, with a whole number from
            // 0 up as its id. Args::channel makes the same test before it opens the channel, so
            // the two must change together.
            auto it = value.is_object() ? value.find(channel_key) : value.end();
            if (!value.is_object() || it == value.end() || !it->is_number_integer() || it->get<std::int64_t>() < 0)
                return invalid_type(value, expected_kind::channel);
            return std::nullopt;
        }
        case ArgType::number:
            if (!value.is_number()) return invalid_type(value, expected_kind::number);
            return std::nullopt;
        case ArgType::u32: {
            // The JSON library keeps signed and unsigned integers apart, and a value can hold 5 as
            // either, so both forms are tried. 4294967295 fits; 4294967296 and -1 do not.
            const bool fits = (value.is_number_unsigned() &&
                               value.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) ||
                              (value.is_number_integer() && value.get<std::int64_t>() >= 0 &&
                               value.get<std::int64_t>() <= std::numeric_limits<std::uint32_t>::max());
            // A whole number out of range has the right type but a wrong value; 1.5, and even 1.0,
            // is a wrong type.
            if (!fits)
                return value.is_number_integer() ? wrong_value(describe_json_value(value), expected_kind::u32)
                                                 : invalid_type(value, expected_kind::u32);
            return std::nullopt;
        }
        // Each record is read by its own reader, which also takes a record written as a sequence.
        case ArgType::records: return list_failure(value);
    }
    return std::nullopt;
}

}  // namespace

// Goes through the keys in the spec's order and returns the text of the first failure, or nothing
// when all fit. Keys in `args` that the spec does not list are passed over.
std::optional<std::string> argument_failure(const CommandSpec& spec, const Json& args) {
    // No arguments at all will do for a command whose keys are all optional; otherwise the first
    // required key is reported missing.
    if (args.is_null()) {
        if (auto required = std::ranges::find_if(spec.args, [](const ArgKey& k) { return !k.optional; });
            required != spec.args.end())
            return missing_argument(spec.name, required->key);
        return std::nullopt;
    }
    if (!args.is_object()) return argument_failure_text(spec.name, {}, invalid_type(args, expected_kind::map));
    for (const ArgKey& key : spec.args) {
        auto it = args.find(key.key);
        // Null counts as absent for an optional key. For a required one, only a key that is not
        // there is missing; a null goes on to value_failure and is refused there.
        if (it == args.end() || it->is_null()) {
            if (key.optional) continue;
            if (it == args.end()) return missing_argument(spec.name, key.key);
        }
        if (auto failure = value_failure(key, *it)) return argument_failure_text(spec.name, key.key, *failure);
    }
    return std::nullopt;
}

std::string describe_json_value(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return describe_value(ValueKind::null);
        case Json::value_t::boolean: return describe_value(ValueKind::boolean, value.get<bool>() ? "true" : "false");
        case Json::value_t::number_integer:
            return describe_value(ValueKind::integer, fmt::format("{}", value.get<std::int64_t>()));
        case Json::value_t::number_unsigned:
            return describe_value(ValueKind::integer, fmt::format("{}", value.get<std::uint64_t>()));
        case Json::value_t::number_float:
            return describe_value(ValueKind::floating, fmt::format("{}", value.get<double>()));
        case Json::value_t::string:
            // Clipped before it is dumped, so the cut cannot fall inside an escape and the closing
            // quote stays.
            return describe_value(ValueKind::text,
                                  dump_json(Json(clip_for_message(value.get_ref<const std::string&>()))));
        case Json::value_t::array: return describe_value(ValueKind::sequence);
        case Json::value_t::object: return describe_value(ValueKind::map);
        default: return "giá trị";
    }
}

// `spec` is kept as a plain pointer and must outlive this object; with null, reads are not held
// against any declaration.
Args::Args(std::string command, Json object, ChannelOpener open_channel, const CommandSpec* spec)
    : command_(std::move(command)), object_(std::move(object)), open_channel_(std::move(open_channel)), spec_(spec) {}

// The typed readers run this before they look at the value, so a handler that asks for a key its
// spec does not list fails even when the page did send that key.
std::optional<Args::Failure> Args::undeclared(std::string_view key) const {
    if (!spec_ || std::ranges::any_of(spec_->args, [&](const ArgKey& k) { return k.key == key; })) return std::nullopt;
    return undeclared_argument(command_, key);
}

// The pointer leads into object_ and lasts only as long as it does. When object_ is not an object,
// for example null, each key is absent.
const Json* Args::find(std::string_view key) const {
    if (!object_.is_object()) return nullptr;
    auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
}

std::string Args::invalid(std::string_view key, std::string_view detail) const {
    return argument_failure_text(command_, key, detail);
}

std::string Args::missing(std::string_view key) const { return missing_argument(command_, key); }

// An absent key is missing, but a present null is a wrong type, the same line argument_failure
// draws.
std::expected<std::string, Args::Failure> Args::string(std::string_view key) const {
    if (auto failure = undeclared(key)) return std::unexpected(std::move(*failure));
    const Json* value = find(key);
    if (!value) return std::unexpected(missing(key));
    if (!value->is_string()) return std::unexpected(invalid(key, invalid_type(*value, expected_kind::text)));
    return value->get<std::string>();
}

std::expected<std::optional<std::string>, Args::Failure> Args::optional_string(std::string_view key) const {
    if (auto failure = undeclared(key)) return std::unexpected(std::move(*failure));
    const Json* value = find(key);
    if (!value || value->is_null()) return std::optional<std::string>{};
    if (!value->is_string()) return std::unexpected(invalid(key, invalid_type(*value, expected_kind::text)));
    return std::optional<std::string>{value->get<std::string>()};
}

std::expected<std::optional<std::uint32_t>, Args::Failure> Args::optional_u32(std::string_view key) const {
    if (auto failure = undeclared(key)) return std::unexpected(std::move(*failure));
    const Json* value = find(key);
    if (!value || value->is_null()) return std::optional<std::uint32_t>{};
    constexpr auto max = std::numeric_limits<std::uint32_t>::max();
    // Unsigned comes first because is_number_integer is true for both kinds, so the branch below
    // sees only signed values. 4294967296 is refused in either; the cast to 32 bits would make it
    // 0.
    if (value->is_number_unsigned()) {
        auto n = value->get<std::uint64_t>();
        if (n > max) return std::unexpected(invalid(key, wrong_value(describe_json_value(*value), expected_kind::u32)));
        return std::optional<std::uint32_t>{static_cast<std::uint32_t>(n)};
    }
    if (value->is_number_integer()) {
        auto n = value->get<std::int64_t>();
        if (n < 0 || static_cast<std::uint64_t>(n) > max)
            return std::unexpected(invalid(key, wrong_value(describe_json_value(*value), expected_kind::u32)));
        return std::optional<std::uint32_t>{static_cast<std::uint32_t>(n)};
    }
    return std::unexpected(invalid(key, invalid_type(*value, expected_kind::u32)));
}

// Built on optional_u32, so a null is reported as missing here, not as a wrong type as in
// string().
std::expected<std::uint32_t, Args::Failure> Args::u32(std::string_view key) const {
    KALEMO_TRY(value, optional_u32(key));
    if (!value) return std::unexpected(missing(key));
    return *value;
}

std::expected<double, Args::Failure> Args::number(std::string_view key) const {
    if (auto failure = undeclared(key)) return std::unexpected(std::move(*failure));
    const Json* value = find(key);
    if (!value) return std::unexpected(missing(key));
    if (!value->is_number()) return std::unexpected(invalid(key, invalid_type(*value, expected_kind::number)));
    return value->get<double>();
}

// One item that is not text fails the whole read, and no partial list is returned. An empty list
// gives an empty vector.
std::expected<std::vector<std::string>, Args::Failure> Args::strings(std::string_view key) const {
    if (auto failure = undeclared(key)) return std::unexpected(std::move(*failure));
    const Json* value = find(key);
    if (!value) return std::unexpected(missing(key));
    if (!value->is_array()) return std::unexpected(invalid(key, invalid_type(*value, expected_kind::sequence)));
    std::vector<std::string> out;
    out.reserve(value->size());
    for (const auto& item : *value) {
        if (!item.is_string()) return std::unexpected(invalid(key, invalid_type(item, expected_kind::text)));
        out.push_back(item.get<std::string>());
    }
    return out;
}

std::expected<std::vector<std::pair<std::string, std::string>>, Args::Failure> Args::string_pairs(
    std::string_view key) const {
    if (auto failure = undeclared(key)) return std::unexpected(std::move(*failure));
    const Json* value = find(key);
    if (!value) return std::unexpected(missing(key));
    if (!value->is_array()) return std::unexpected(invalid(key, invalid_type(*value, expected_kind::sequence)));
    std::vector<std::pair<std::string, std::string>> out;
    out.reserve(value->size());
    for (const auto& item : *value) {
        if (!item.is_array()) return std::unexpected(invalid(key, invalid_type(item, expected_kind::pair)));
        if (item.size() != 2) return std::unexpected(invalid(key, wrong_length(item.size(), expected_kind::pair)));
        // Both halves are tested before they are read, as get<std::string> throws on any other
        // type.
        for (const auto& part : item)
            if (!part.is_string()) return std::unexpected(invalid(key, invalid_type(part, expected_kind::text)));
        out.emplace_back(item[0].get<std::string>(), item[1].get<std::string>());
    }
    return out;
}

std::expected<ChannelPtr, Args::Failure> Args::channel(std::string_view key) const {
    if (auto failure = undeclared(key)) return std::unexpected(std::move(*failure));
    const Json* value = find(key);
    if (!value) return std::unexpected(missing(key));
    std::optional<std::uint64_t> id;
    if (value->is_object()) {
        auto it = value->find(channel_key);
        if (it != value->end() && it->is_number_integer() && it->get<std::int64_t>() >= 0)
            id = it->get<std::uint64_t>();
    }
    if (!id) return std::unexpected(invalid(key, invalid_type(*value, expected_kind::channel)));
    // The id only names a channel; the opener turns it into one. Without an opener, or when it
    // gives null, the caller gets a failure, so a successful result is never a null pointer.
    ChannelPtr channel = open_channel_ ? open_channel_(*id) : nullptr;
    if (!channel) return std::unexpected(invalid(key, closed_channel()));
    return channel;
}

// Shared by the copies of one Answer. When the last copy goes without having answered, the
// destructor rejects the call, so the page is not left waiting.
struct Answer::State {
    ReplyPtr reply;
    std::shared_ptr<void> keep;
    std::atomic<bool> given{false};
    ~State() {
        if (!given.load() && reply) reply->reject(call_words::unanswered);
    }
};

Answer::Answer(ReplyPtr reply, std::shared_ptr<void> keep)
    : state_(std::make_shared<State>(std::move(reply), std::move(keep))) {}

void Answer::operator()(CommandResult result) const {
    // The exchange lets one call through even when two threads answer at once; later results are
    // dropped.
    if (state_->given.exchange(true)) return;
    if (result)
        state_->reply->resolve(std::move(*result));
    else
        state_->reply->reject(std::move(result.error()));
    // Lets go of `keep` as soon as the reply is given, not when the last copy of the Answer goes.
    state_->keep.reset();
}

// For handlers that return their result. With no spec of that name, or one marked answers_later,
// the command comes back without a handler, and CommandTable::add refuses it.
Command command(std::string_view name, Handler handler) {
    const CommandSpec* spec = find_command_spec(name);
    if (!spec || spec->answers_later) return {.name = std::string(name), .spec = spec};
    return {.name = std::string(name),
            .run = spec->run,
            .handler = std::move(handler),
            .finish_before_exit = spec->finish_before_exit,
            .spec = spec};
}

// The mirror of the overload above: the handler is kept only when the spec is marked
// answers_later.
Command command(std::string_view name, LaterHandler later) {
    const CommandSpec* spec = find_command_spec(name);
    if (!spec || !spec->answers_later) return {.name = std::string(name), .spec = spec};
    return {.name = std::string(name),
            .run = spec->run,
            .finish_before_exit = spec->finish_before_exit,
            .answer_later = std::move(later),
            .spec = spec};
}

bool CommandTable::add(Command command) {
    if (!command.handler && !command.answer_later) return false;
    // Copied, because `command` is moved into the table in the same call and keeps its own name
    // there. A second add under one name replaces the first.
    auto name = command.name;
    commands_.insert_or_assign(std::move(name), std::move(command));
    return true;
}

void add_commands(CommandTable& table, std::initializer_list<std::pair<std::string_view, Handler>> commands) {
    for (const auto& [name, handler] : commands) table.add(command(name, handler));
}

const Command* CommandTable::find(std::string_view name) const {
    auto it = commands_.find(std::string(name));
    return it == commands_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
    std::vector<std::string> out;
    for (const auto& [name, _] : commands_) out.push_back(name);
    // Sorted, so the result does not depend on the order the table keeps.
    std::ranges::sort(out);
    return out;
}

}  // namespace kalemo
