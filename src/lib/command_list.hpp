#pragma once
// The list of every command the program answers: its name, how it runs, the argument
// record it reads and the answer record it gives. The modules supply the handlers
// (`command(name, handler)` in lib/command.hpp); the run mode and the records come only
// from here, and a handler that reads a key its record does not list fails the call.

#include <span>
#include <string_view>

namespace kalemo {

// How a command runs.
enum class RunOn {
    main,      // on the main thread, before dispatch returns
    task,      // on the task pool
    blocking,  // on the blocking pool, the whole body: no task-pool thread waits for it
};

// One key of an argument record.
struct ArgKey {
    std::string_view key;
    // The page may leave it out (or send null).
    bool optional = false;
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
