#include "cli/batch.hpp"

#include "cli/line_count.hpp"
#include "run/file_system.hpp"
#include "run/run_generation.hpp"

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvolen::cli {
namespace {

void print(const std::string& line) {
    const std::string out = line + "\n";
    ssize_t ignored = ::write(STDERR_FILENO, out.data(), out.size());
    (void)ignored;
}

bool is_regular_file(std::u16string_view path) {
    struct stat st {};
    return ::stat(native_path(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The target the relay copies to: standard output itself, or the device or pipe at the path.
int open_relay_target(std::u16string_view path) {
    if (path == u"/dev/stdout") return ::dup(STDOUT_FILENO);
    struct stat st {};
    if (::stat(native_path(path).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
    return ::open(native_path(path).c_str(), O_WRONLY | O_CLOEXEC);
}

}  // namespace

int run_batch(const ConsoleSettings& given) {
    ConsoleSettings settings = given;
    const int progress_fd = !settings.quiet && ::isatty(STDERR_FILENO) ? STDERR_FILENO : -1;

    // The lines kept can be counted afterwards in a regular file; anything else (a pipe, a
    // terminal) is passed through a counting relay, and only when the count is asked for.
    CountingRelay relay;
    bool relayed = false;
    int target_fd = -1;
    if (settings.stats && !is_regular_file(settings.output_path) &&
        (target_fd = open_relay_target(settings.output_path)) >= 0) {
        if (relay.start(target_fd) == 0) {
            relayed = true;
            settings.output_path = relay.path();
        }
    }

    ConsoleHost host(settings, STDERR_FILENO, progress_fd);
    run_generation(host);

    bool ok = host.finished();
    std::string kept = "0";
    if (relayed) {
        if (const int error = relay.finish(); error != 0) {
            std::u16string message = u"写入输出文件失败：";
            message += given.output_path;
            message += u"（";
            message += describe_error(error);
            message += u"）";
            host.show_message(message);
            ok = false;
        }
        kept = std::to_string(relay.lines());
    } else if (settings.stats && host.started()) {
        const auto lines = count_lines_of_file(settings.output_path);
        kept = lines ? std::to_string(*lines) : "?";
    }
    if (target_fd >= 0) ::close(target_fd);

    if (settings.stats) print("read " + std::to_string(host.lines_read()) + " lines, kept " + kept);
    return ok ? exit_finished : exit_failed;
}

}  // namespace tarvolen::cli
