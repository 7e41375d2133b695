// SPDX-License-Identifier: MIT
#pragma once
// A whole run of a list through a scripted window, on the fast roads or on the plain one, and
// what it left: the report, the messages and the output's bytes.

#include "run/run_generation.hpp"
#include "testing/files.hpp"
#include "testing/scripted_host.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace tarvolen::testing {

struct ListRun {
    RunReport report;
    std::vector<std::u16string> messages;
    std::string output;
};

// Runs the list named in the host's file_name box into `output`.
inline ListRun run_list(ScriptedHost& host, const std::filesystem::path& output, const RunOptions& options) {
    host.save_answer = u16(output);
    ListRun run;
    run.report = run_generation(host, options);
    run.messages = host.messages;
    run.output = read_file(output);
    return run;
}

inline ListRun run_list(ScriptedHost& host, const std::filesystem::path& output, bool plain_road = false) {
    return run_list(host, output, RunOptions{.plain_road = plain_road});
}

}  // namespace tarvolen::testing
