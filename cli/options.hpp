// SPDX-License-Identifier: MIT
#pragma once
// The command line of tarvolen-filter, read with getopt_long: the lists, the output, the
// cleaning texts and the criteria, checked and compiled before any file is touched.

#include "list/encoding.hpp"
#include "rules/criteria.hpp"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarvolen::cli {

struct BatchOptions {
    std::vector<std::string> lists;  // in order; "-" is standard input, and so is no list at all
    std::string output;              // empty for standard output
    std::u16string pre_del;          // trimmed as the window trims its boxes
    std::u16string last_del;
    EncodingOption encoding = EncodingOption::automatic;
    CriteriaRequest criteria;
    bool count = false;        // print the number of kept lines instead of the lines
    bool quiet = false;        // write nothing; only the exit status tells
    bool no_progress = false;  // no bar on standard error
    bool stats = false;        // "read N lines, kept M" as the last line on standard error
    unsigned threads = 0;      // the threads that judge the lines; 0: one for each core
};

struct ParsedOptions {
    enum class Outcome { run, help, version, usage_error } outcome = Outcome::run;
    BatchOptions options;
    std::optional<Criteria> criteria;  // compiled, when the outcome is run
    std::string text;                  // UTF-8: the help or version text, or the reason of a usage error
};

// Reads the command line (arguments[0] being the program). Values are UTF-8.
ParsedOptions parse_options(std::span<const std::string> arguments);

std::string help_text();
std::string version_text();

}  // namespace tarvolen::cli
