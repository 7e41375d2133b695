// SPDX-License-Identifier: MIT
#pragma once
#include "cli/console_host.hpp"

namespace tarvolen::cli {

// Exit statuses of the program.
constexpr int exit_finished = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;

// Runs the generation with the given settings, standard output and standard error standing in
// for the window's output and message boxes. Returns exit_finished or exit_failed.
int run_batch(const ConsoleSettings& settings);

}  // namespace tarvolen::cli
