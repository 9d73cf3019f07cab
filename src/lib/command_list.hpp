#pragma once
// The list of every command the program answers: its name, how it runs, the argument
// record it reads and the answer record it gives. The modules supply the handlers
// (`command(name, handler)` in lib/command.hpp); the run mode and the records come only
// from here, and a handler that reads a key its record does not list fails the call.

#include <cstddef>
#include <span>
#include <string_view>

namespace kalemo {

// How a command runs.
enum class RunOn {
    main,      // on the main thread, before dispatch returns
    task,      // on the task pool
    blocking,  // on the blocking pool, the whole body: no task-pool thread waits for it
};

// What one argument holds. The dispatcher checks every argument against its type and size
// before the command runs or is queued, so a wrong or oversized value costs nothing.
enum class ArgType {
    text,        // a short text (a kind, an address, a prefix)
    path,        // a file-system path: short, and never with a NUL inside
    name,        // one file-name component, checked as a path
    long_text,   // a document or Base64 payload, up to the key's `max_bytes`
    texts,       // a list of short texts
    paths,       // a list of paths
    path_pairs,  // a list of [path, path] (or [path, name]) pairs
    channel,     // the page's channel object
    u32,         // an unsigned 32-bit integer
    number,      // any number (a resolution, a bleed in pixels)
    records,     // a list of records, each read by its own reader
};

// The most a short text or path may hold (a path as long as the system takes), a name (one
// component, as long as a file name may be), and the most items a list may hold.
inline constexpr std::size_t short_text_max_bytes = 4096;
inline constexpr std::size_t name_max_bytes = 255;
inline constexpr std::size_t list_max_items = 100'000;

// One key of an argument record.
struct ArgKey {
    std::string_view key;
    ArgType type = ArgType::text;
    // The page may leave it out (or send null).
    bool optional = false;
    // For a long text: the most bytes it may hold.
    std::size_t max_bytes = short_text_max_bytes;
};

struct CommandSpec {
    std::string_view name;
    RunOn run = RunOn::main;
    // The argument record: the keys the handler reads.
    std::span<const ArgKey> args;
    // The answer record, as the page's wrapper types it ("null", "string", "ImageMeta", "[string]", ...).
    std::string_view answer;
    // The process waits for running calls of this command before it exits.
    bool finish_before_exit = false;
    // The handler answers later (LaterHandler): it holds no pool thread while its work waits.
    bool answers_later = false;
};

// Every row, sorted by name.
std::span<const CommandSpec> command_list();
// The row of `name`, or nullptr when the list has none.
const CommandSpec* find_command_spec(std::string_view name);

}  // namespace kalemo
