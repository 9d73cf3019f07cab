#pragma once
// The command layer's vocabulary: requests, their arguments, channels, answers
// and the table that maps names to handlers.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lib/command_list.hpp"
#include "lib/failure_words.hpp"
#include "lib/json.hpp"
#include "lib/record_codec.hpp"
#include "lib/try.hpp"

namespace kalemo {

using CommandResult = std::expected<JsonText, std::string>;

// A per-call progress channel. Safe to use from any thread; messages reach
// the page in the order sent, and before the command's own answer.
class Channel {
public:
    virtual ~Channel() = default;
    virtual void send(JsonText message) = 0;
};
using ChannelPtr = std::shared_ptr<Channel>;

// The answer handle of one request. Answered once, from any thread; later
// answers are ignored. An implementation rejects a request dropped unanswered.
class Reply {
public:
    virtual ~Reply() = default;
    virtual void resolve(JsonText value) = 0;
    virtual void reject(std::string message) = 0;
};
using ReplyPtr = std::shared_ptr<Reply>;

// What a few commands need of the running application.
class AppHandle {
public:
    virtual ~AppHandle() = default;
    // Sends an event to every listener of the page. Safe from any thread.
    virtual void emit(std::string_view event, JsonText payload) = 0;
};

// Opens the channel that the page passed under an argument, by its id.
using ChannelOpener = std::function<ChannelPtr(std::uint64_t id)>;

// The arguments of one request, read key by key with the failure texts the
// page relies on.
class Args {
public:
    // With `spec`, a read of a key its argument record does not list fails the call.
    Args(std::string command, Json object, ChannelOpener open_channel = {}, const CommandSpec* spec = nullptr);

    using Failure = std::string;
    std::expected<std::string, Failure> string(std::string_view key) const;
    std::expected<std::optional<std::string>, Failure> optional_string(std::string_view key) const;
    std::expected<std::optional<std::uint32_t>, Failure> optional_u32(std::string_view key) const;
    std::expected<std::uint32_t, Failure> u32(std::string_view key) const;
    // Any finite JSON number.
    std::expected<double, Failure> number(std::string_view key) const;
    std::expected<std::vector<std::string>, Failure> strings(std::string_view key) const;
    std::expected<std::vector<std::pair<std::string, std::string>>, Failure> string_pairs(std::string_view key) const;
    std::expected<ChannelPtr, Failure> channel(std::string_view key) const;
    // A list of records (`[record]`), each read strictly; the first element
    // that does not read fails the call with the record reader's error.
    template <Record R>
    std::expected<std::vector<R>, Failure> records(std::string_view key) const;

    // The raw value under a key (nullptr when absent), for readers of record arrays.
    const Json* find(std::string_view key) const;
    // "Tham số `key` của lệnh `name` không hợp lệ: <detail>"
    std::string invalid(std::string_view key, std::string_view detail) const;
    std::string missing(std::string_view key) const;
    const std::string& command() const { return command_; }

private:
    // The key's failure when the argument record does not list it.
    std::optional<Failure> undeclared(std::string_view key) const;

    std::string command_;
    Json object_;
    ChannelOpener open_channel_;
    const CommandSpec* spec_ = nullptr;
};

struct CommandContext {
    AppHandle* app = nullptr;
};

using Handler = std::function<CommandResult(const Args&, CommandContext&)>;

// The answer of a command that finishes later. Its handler starts the work and returns;
// whatever completes the work (a completion callback, a lock's waiter, a thread of its own)
// calls the answer once, from any thread. Later calls are ignored, and an answer dropped
// uncalled rejects the request, so no request is left waiting.
class Answer {
public:
    // `keep` lives until the answer is given (the exit guard of a command that must finish).
    explicit Answer(ReplyPtr reply, std::shared_ptr<void> keep = nullptr);
    void operator()(CommandResult result) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// A handler that answers later: it parses its arguments where the run mode says and must
// not wait for the work itself, so no pool thread is held while the work waits.
using LaterHandler = std::function<void(const Args&, CommandContext&, Answer)>;

// One row of the command table. A command has either `handler` (answers when it returns)
// or `answer_later`. The program's commands are made by `command()` from the command list.
struct Command {
    std::string name;
    RunOn run = RunOn::main;
    Handler handler;
    // The process waits for running calls of this command before it exits.
    bool finish_before_exit = false;
    LaterHandler answer_later;
    // Its row in the command list (nullptr for a command made by hand, as tests do).
    const CommandSpec* spec = nullptr;
};

// The command of `name` as the command list describes it, answered by `handler` (or, for a
// row that answers later, by `later`). A name the list lacks gives a row without handlers,
// which CommandTable::add refuses.
Command command(std::string_view name, Handler handler);
Command command(std::string_view name, LaterHandler later);

class CommandTable {
public:
    // Refuses (returns false for) a row with no handler, or whose handler does not fit its
    // list row (an answering-later row needs `answer_later`).
    bool add(Command command);
    const Command* find(std::string_view name) const;
    std::size_t size() const { return commands_.size(); }
    std::vector<std::string> names() const;

private:
    std::unordered_map<std::string, Command> commands_;
};

// Adds the command of each name (as `command()` makes it) to the table.
void add_commands(CommandTable& table, std::initializer_list<std::pair<std::string_view, Handler>> commands);

template <class T>
struct is_expected : std::false_type {};
template <class T, class E>
struct is_expected<std::expected<T, E>> : std::true_type {};

// The answer of a step's result: a value as JSON (records through their codec, an empty
// optional as null), `expected<void>` as null, a failure as the call's failure.
template <class T>
CommandResult answer_of(T result) {
    if constexpr (is_expected<T>::value) {
        if (!result) return std::unexpected(std::move(result.error()));
        if constexpr (std::is_void_v<typename T::value_type>)
            return JsonText::null();
        else
            return to_json_text(*result);
    } else {
        return to_json_text(result);
    }
}

// The handler of a command whose arguments are all strings: reads `keys` in order (a
// missing or mistyped one fails the call), calls `fn` with them and answers with its result.
template <class F, class... Keys>
Handler string_args_command(F fn, Keys... keys) {
    return [fn = std::move(fn), names = std::array<std::string_view, sizeof...(Keys)>{keys...}](
               const Args& args, CommandContext&) -> CommandResult {
        std::array<std::string, sizeof...(Keys)> values;
        for (std::size_t i = 0; i < names.size(); ++i) {
            KALEMO_TRY(value, args.string(names[i]));
            values[i] = std::move(value);
        }
        return answer_of(std::apply(fn, values));
    };
}

// The same for a command that answers later: calls `fn(values..., done)`, and `done(result)`
// answers with the result as answer_of makes it, from whatever thread calls it.
template <class Result, class F, class... Keys>
LaterHandler string_args_later_command(F fn, Keys... keys) {
    return [fn = std::move(fn), names = std::array<std::string_view, sizeof...(Keys)>{keys...}](
               const Args& args, CommandContext&, Answer answer) {
        std::array<std::string, sizeof...(Keys)> values;
        for (std::size_t i = 0; i < names.size(); ++i) {
            auto value = args.string(names[i]);
            if (!value) return answer(std::unexpected(std::move(value.error())));
            values[i] = std::move(*value);
        }
        std::apply(
            [&](const auto&... value) {
                fn(value...,
                   std::function<void(Result)>([answer](Result result) { answer(answer_of(std::move(result))); }));
            },
            values);
    };
}

// The first argument of `args` that does not fit the argument record of `spec` (a missing
// required key, a wrong type, a path with a NUL inside, a text or list over its size), as the
// layer's failure text; nothing when every argument fits. Reads no file and copies no value, so
// the dispatcher refuses a bad call before the command runs or waits for a pool.
std::optional<std::string> argument_failure(const CommandSpec& spec, const Json& args);

// Describes a JSON value the way the record reader names it in type mismatches
// ("số nguyên `5`", "chuỗi \"x\"", "danh sách", "đối tượng", ...).
std::string describe_json_value(const Json& value);

template <Record R>
std::expected<std::vector<R>, Args::Failure> Args::records(std::string_view key) const {
    if (auto failure = undeclared(key)) return std::unexpected(std::move(*failure));
    const Json* value = find(key);
    if (!value) return std::unexpected(missing(key));
    if (!value->is_array())
        return std::unexpected(invalid(key, wrong_type(describe_json_value(*value), expected_kind::sequence)));
    std::vector<R> out;
    out.reserve(value->size());
    for (const auto& item : *value) {
        auto record = read_record<R>(item);
        if (!record) return std::unexpected(invalid(key, record.error()));
        out.push_back(std::move(*record));
    }
    return out;
}

}  // namespace kalemo
