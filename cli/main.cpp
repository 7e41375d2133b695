// SPDX-License-Identifier: MIT
// tarvolen-filter: the window's generation run and the drop catcher's criteria, for scripts and
// servers.

#include "cli/batch.hpp"
#include "cli/options.hpp"
#include "cli/progress.hpp"
#include "output/ending_signals.hpp"

#include <cstdio>
#include <string>
#include <vector>

// Turns the command line into an exit status: parse_options settles on help, version, a usage
// error or a run, and only a run reaches run_command.
int main(int argc, char* argv[]) {
    // Before the run starts any thread.
    tarvolen::watch_ending_signals(tarvolen::cli::blank_bar_for_good);
    using tarvolen::cli::ParsedOptions;
    const std::vector<std::string> arguments(argv, argv + argc);
    const ParsedOptions parsed = tarvolen::cli::parse_options(arguments);
    switch (parsed.outcome) {
        case ParsedOptions::Outcome::help:
        case ParsedOptions::Outcome::version:
            std::fputs(parsed.text.c_str(), stdout);
            // stdout is buffered, so a failed write may show only at the flush; help sent to a
            // full disk then ends with exit_trouble.
            return std::fflush(stdout) == 0 ? tarvolen::cli::exit_kept : tarvolen::cli::exit_trouble;
        case ParsedOptions::Outcome::usage_error:
            std::fprintf(stderr, "tarvolen-filter: %s\n%s\n", parsed.text.c_str(),
                         "请用 tarvolen-filter --help 查看用法 (see tarvolen-filter --help)");
            return tarvolen::cli::exit_trouble;
        case ParsedOptions::Outcome::run: break;
    }
    // Only the run outcome gets here, and Reader::finish has filled the criteria before leaving
    // that outcome standing.
    return tarvolen::cli::run_command(parsed.options, *parsed.criteria);
}
