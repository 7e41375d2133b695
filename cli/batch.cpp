// SPDX-License-Identifier: MIT
#include "cli/batch.hpp"

#include "run/paths.hpp"
#include "run/run_generation.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <string>

namespace tarvolen::cli {
namespace {

constexpr std::u16string_view standard_output = u"/dev/stdout";

void print(const std::string& line) {
    const std::string out = line + "\n";
    ssize_t ignored = ::write(STDERR_FILENO, out.data(), out.size());
    (void)ignored;
}

bool is_regular_file(std::u16string_view path) {
    struct stat st {};
    return ::stat(native_path(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Standard output as a regular file that is appended to (">>") or already written to
// ("{ echo; tarvolen-filter; } >"). The run would open its output afresh and empty it, losing
// what stands in the file; such an output is written through standard output's own
// descriptor instead, from where it stands.
bool stdout_keeps_contents() {
    struct stat st {};
    if (::fstat(STDOUT_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
    return (flags >= 0 && (flags & O_APPEND) != 0) || ::lseek(STDOUT_FILENO, 0, SEEK_CUR) > 0;
}

}  // namespace

int run_batch(const ConsoleSettings& settings) {
    const int progress_fd = !settings.quiet && ::isatty(STDERR_FILENO) ? STDERR_FILENO : -1;
    ConsoleHost host(settings, STDERR_FILENO, progress_fd);
    const auto stats_line = [&](const RunReport& report) {
        if (settings.stats)
            print("read " + std::to_string(report.lines_read) + " lines, kept " + std::to_string(report.lines_kept));
    };

    const bool to_stdout = settings.output_path == standard_output;
    RunOptions options;
    if (to_stdout && stdout_keeps_contents()) {
        options.output_fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        if (options.output_fd < 0) {
            const RunReport report{
                .end = RunEnd::output_not_opened, .path = std::u16string(standard_output), .error = errno};
            host.show_end(report);
            stats_line(report);
            return exit_failed;
        }
    }

    const RunReport report = run_generation(host, options);

    // The run wrote through a file description of its own; the one standard output shares with
    // the shell must move past what was written, or the next command writing there (as in
    // "{ tarvolen-filter list; echo; } > file") would write over it.
    if (options.output_fd < 0 && to_stdout && is_regular_file(standard_output)) ::lseek(STDOUT_FILENO, 0, SEEK_END);

    stats_line(report);
    return report.end == RunEnd::finished ? exit_finished : exit_failed;
}

}  // namespace tarvolen::cli
