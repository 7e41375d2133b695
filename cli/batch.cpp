// SPDX-License-Identifier: MIT
#include "cli/batch.hpp"

#include "cli/line_count.hpp"
#include "run/file_system.hpp"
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
// ("{ echo; tarvolen-filter; } >"). The run opens its output afresh and empties it, which
// would lose what stands in the file; such an output goes through the relay instead.
bool stdout_keeps_contents() {
    struct stat st {};
    if (::fstat(STDOUT_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
    return (flags >= 0 && (flags & O_APPEND) != 0) || ::lseek(STDOUT_FILENO, 0, SEEK_CUR) > 0;
}

// Whether the list is the regular file behind standard output: the check the run makes on
// the files it opens, made here for the output that the run only sees as a pipe.
bool list_is_stdout(std::u16string_view list_path) {
    struct stat list {
    }, out{};
    return ::stat(native_path(list_path).c_str(), &list) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 &&
           S_ISREG(list.st_mode) && list.st_dev == out.st_dev && list.st_ino == out.st_ino;
}

// The target the relay copies to: standard output itself, or the device or pipe at the path.
int open_relay_target(std::u16string_view path) {
    if (path == standard_output) return ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    struct stat st {};
    if (::stat(native_path(path).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
    return ::open(native_path(path).c_str(), O_WRONLY | O_CLOEXEC);
}

// As the run words its own failures, naming the output as it was given.
std::u16string failure(std::u16string_view what, std::u16string_view path, int error) {
    std::u16string text(what);
    text += path;
    text += u"\n（";
    text += describe_error(error);
    text += u"）";
    return text;
}

}  // namespace

int run_batch(const ConsoleSettings& given) {
    ConsoleSettings settings = given;
    const int progress_fd = !settings.quiet && ::isatty(STDERR_FILENO) ? STDERR_FILENO : -1;
    ConsoleHost host(settings, STDERR_FILENO, progress_fd);
    const auto stats_line = [&](const std::string& kept) {
        if (settings.stats) print("read " + std::to_string(host.lines_read()) + " lines, kept " + kept);
    };

    // The lines kept are counted afterwards in a regular output file; any other output (a
    // pipe, a terminal) passes through a counting relay, but only when the count is asked for.
    const bool keep_stdout = settings.output_path == standard_output && stdout_keeps_contents();
    const bool count_through_relay = settings.stats && !is_regular_file(settings.output_path);
    CountingRelay relay;
    int target_fd = -1;
    if (keep_stdout) {
        if (list_is_stdout(settings.list_path)) {
            host.show_message(u"输出文件不能是域名列表文件本身！");
            stats_line("0");
            return exit_failed;
        }
        int error = 0;
        target_fd = open_relay_target(standard_output);
        if (target_fd < 0 || (error = relay.start(target_fd)) != 0) {
            host.show_message(failure(u"无法打开输出文件：", given.output_path, target_fd < 0 ? errno : error));
            if (target_fd >= 0) ::close(target_fd);
            stats_line("0");
            return exit_failed;
        }
    } else if (count_through_relay && (target_fd = open_relay_target(settings.output_path)) >= 0) {
        if (relay.start(target_fd) != 0) {
            ::close(target_fd);
            target_fd = -1;
        }
    }
    const bool relayed = target_fd >= 0;
    if (relayed) settings.output_path = relay.path();
    host.set_output_path(settings.output_path);

    run_generation(host);

    // The run wrote through a file description of its own; the one standard output shares with
    // the shell must move past what was written, or the next command writing there (as in
    // "{ tarvolen-filter list; echo; } > file") would write over it.
    if (!relayed && given.output_path == standard_output && is_regular_file(standard_output))
        ::lseek(STDOUT_FILENO, 0, SEEK_END);

    bool ok = host.finished();
    std::string kept = "0";
    if (relayed) {
        if (const int error = relay.finish(); error != 0) {
            // The run wrote everything into the relay; the failure came after it.
            host.show_message(failure(u"写入输出文件失败：", given.output_path, error));
            ok = false;
        }
        ::close(target_fd);
        kept = std::to_string(relay.lines_written());
    } else if (settings.stats && host.started()) {
        const auto lines = count_lines_of_file(settings.output_path);
        kept = lines ? std::to_string(*lines) : "?";
    }
    stats_line(kept);
    return ok ? exit_finished : exit_failed;
}

}  // namespace tarvolen::cli
