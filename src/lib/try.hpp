#pragma once
// Early returns for std::expected: the failure of a step becomes the failure of the
// function that took it.

#include <expected>
#include <utility>

// Unwraps an expected value into `var`, or returns its error from the enclosing function.
#define KALEMO_TRY(var, expr)                                                     \
    auto var##_result_ = (expr);                                                  \
    if (!var##_result_) return std::unexpected(std::move(var##_result_.error())); \
    auto var = std::move(*var##_result_)

// For a step without a value (std::expected<void, E>): returns its error, if any.
#define KALEMO_TRY_VOID(expr)                                                                                   \
    do {                                                                                                        \
        if (auto kalemo_step_ = (expr); !kalemo_step_) return std::unexpected(std::move(kalemo_step_.error())); \
    } while (false)
