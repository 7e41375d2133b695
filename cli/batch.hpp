// SPDX-License-Identifier: MIT
#pragma once
// tarvolen-filter's run: the options read from the command line, the batch run, and what the
// command writes and returns for how it ended.

#include "cli/options.hpp"

namespace tarvolen::cli {

// Exit statuses, as grep has them.
constexpr int exit_kept = 0;       // a line was kept
constexpr int exit_none_kept = 1;  // no line was kept
constexpr int exit_trouble = 2;    // a file failed, or a wrong option

// Runs the lists through the criteria. Standard error gets the progress bar on a terminal,
// the reason of a failure and, when asked for, the counts.
int run_command(const BatchOptions& options, const Criteria& criteria);

}  // namespace tarvolen::cli
