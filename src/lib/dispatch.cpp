/*
 * Looks a request up in the command table, refuses it when the program is closing or its arguments
 * do not fit the record, and otherwise runs it on the calling thread or queues it on a pool.
 * Whichever thread is used, the same run step turns the handler's result or exception into the
 * reply.
 */
#include "lib/dispatch.hpp"

#include <fmt/format.h>

#include <exception>

#include "lib/message_text.hpp"

namespace kalemo {

Dispatcher::Dispatcher(const CommandTable& table, Runtime& runtime, AppHandle* app)
    : table_(table), runtime_(runtime), app_(app) {}

namespace {

void run(const Command& command, const Request& request, AppHandle* app, std::shared_ptr<void> guard) {
    Args args(request.name, request.args, request.open_channel, command.spec);
    CommandContext context{app};
    if (command.answer_later) {
        // The guard goes to the answer, since the handler may return long before the work it
        // started is done.
        Answer answer(request.reply, std::move(guard));
        try {
            command.answer_later(args, context, answer);
        } catch (const std::exception& e) {
            answer(std::unexpected(std::string(e.what())));
        } catch (...) {
            answer(std::unexpected(unexpected_failure(request.name)));
        }
        return;
    }
    CommandResult result;
    try {
        result = command.handler(args, context);
    } catch (const std::exception& e) {
        result = std::unexpected(std::string(e.what()));
    } catch (...) {
        result = std::unexpected(unexpected_failure(request.name));
    }
    if (result)
        request.reply->resolve(std::move(*result));
    else
        request.reply->reject(std::move(result.error()));
}

}  // namespace

bool Dispatcher::dispatch_command(Request request) {
    // The name is looked up before the closing check, so an unknown name returns false even while
    // the program is ending.
    const Command* command = table_.find(request.name);
    if (!command) return false;
    if (!accepting_.load()) {
        request.reply->reject(call_words::closing);
        return true;
    }
    if (command->spec) {
        if (auto failure = argument_failure(*command->spec, request.args)) {
            request.reply->reject(std::move(*failure));
            return true;
        }
    }
    switch (command->run) {
        case RunOn::main: run(*command, request, app_, nullptr); break;
        case RunOn::task:
        case RunOn::blocking: {
            // Taken before the work is queued, so a wait for guarded calls also sees a call that
            // no thread has picked up yet. On the main thread none is needed.
            auto guard = command->finish_before_exit ? std::make_shared<Runtime::Guard>(runtime_) : nullptr;
            // The work keeps a bare pointer to the command, so the table's entry must stay in
            // place until the work has run.
            auto work = [command, request = std::move(request), app = app_, guard] {
                run(*command, request, app, guard);
            };
            // A blocking command's whole body runs on the blocking pool, so the
            // task pool never has a thread parked waiting for it.
            if (command->run == RunOn::blocking)
                runtime_.post_blocking(std::move(work));
            else
                runtime_.post_task(std::move(work));
            break;
        }
    }
    return true;
}

}  // namespace kalemo
