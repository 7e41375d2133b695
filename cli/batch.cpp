// SPDX-License-Identifier: MIT
#include "cli/batch.hpp"

#include "cli/progress.hpp"
#include "files/paths.hpp"
#include "run/batch_run.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

namespace tarvolen::cli {
namespace {

constexpr std::u16string_view standard_input = u"/dev/stdin";
constexpr std::u16string_view standard_output = u"/dev/stdout";

// One line on standard error, as a log wants it: the reason the window shows below the path
// follows it here on the same line.
void tell(std::u16string_view text) {
    std::u16string line;
    for (const char16_t c : text)
        if (c != u'\n') line += c;
    write_all(STDERR_FILENO, "tarvolen-filter: " + utf8_text(line) + "\n");
}

// The window's message for how the run ended, then in brackets the same in English, so that a
// log reads in either language; a missing list, or a folder given as one, is named.
std::u16string end_text(const RunReport& report) {
    if (report.end == RunEnd::list_missing && report.error == EISDIR)
        return u"指定的路径是一个文件夹，不是域名列表文件：" + report.path + u" (" + report.path +
               u" is a folder, not a list file)";
    if (report.end == RunEnd::list_missing)
        return u"指定域名列表文件不存在：" + report.path + u" (the list file " + report.path + u" does not exist)";
    return end_message(report) + u" (" + end_message_english(report) + u")";
}

}  // namespace

int run_command(const BatchOptions& options, const Criteria& criteria) {
    BatchRunSettings settings;
    for (const std::string& list : options.lists)
        settings.lists.push_back(list == "-" ? std::u16string(standard_input) : utf16_text(list));
    if (settings.lists.empty()) settings.lists.emplace_back(standard_input);
    settings.pre_del = options.pre_del;
    settings.last_del = options.last_del;
    settings.criteria = &criteria;
    settings.encoding = options.encoding;
    settings.threads = options.threads;
    settings.keep = options.quiet   ? BatchRunSettings::Keep::first
                    : options.count ? BatchRunSettings::Keep::count
                                    : BatchRunSettings::Keep::lines;
    if (settings.keep == BatchRunSettings::Keep::lines) {
        if (options.output.empty()) {
            // Standard output is written from where it stands, through the shell's own file
            // description: what a ">>" or an earlier command left there stays, and what comes
            // after in the same redirection follows the kept lines.
            settings.output = standard_output;
            settings.output_fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
            if (settings.output_fd < 0) {
                tell(end_text({.end = RunEnd::output_not_opened, .path = settings.output, .error = errno}));
                return exit_trouble;
            }
        } else {
            settings.output = utf16_text(options.output);
        }
    }

    std::optional<BarTurns> bar;
    if (!options.quiet && !options.no_progress && ::isatty(STDERR_FILENO)) bar.emplace(STDERR_FILENO);
    const RunReport report = run_batch(settings, bar ? &*bar : nullptr);

    const bool finished = report.end == RunEnd::finished;
    // Lists passed over are told, then how the run ended unless it ended as the first of them
    // (no list could be read).
    for (const SkippedList& list : report.skipped)
        tell(end_text({.end = list.end, .path = list.path, .error = list.error}));
    bool trouble = !finished || !report.skipped.empty();
    const bool told = !report.skipped.empty() && report.end == report.skipped.front().end &&
                      report.path == report.skipped.front().path;
    if (!finished && !told) tell(end_text(report));
    if (finished && options.count && !options.quiet &&
        !write_all(STDOUT_FILENO, std::to_string(report.lines_kept) + "\n")) {
        tell(end_text({.end = RunEnd::output_not_written, .path = std::u16string(standard_output), .error = errno}));
        trouble = true;
    }
    if (options.stats && !options.quiet)
        write_all(STDERR_FILENO, "read " + std::to_string(report.lines_read) + " lines, kept " +
                                     std::to_string(report.lines_kept) + "\n");
    if (trouble) return exit_trouble;
    return report.lines_kept > 0 ? exit_kept : exit_none_kept;
}

}  // namespace tarvolen::cli
