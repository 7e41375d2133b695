// SPDX-License-Identifier: MIT
// Peak memory of runs whose list starts with one very long line, on one thread and on many:
//   tarvolen_bench_long_line --work DIR --batch PROGRAM [--window PROGRAM] [--threads N] [--mib M]
// writes two lists into DIR (a first line of M MiB, 64 by default, with a Chinese character in
// GBK or in UTF-8, then 200,000 short lines), runs the batch command with the window's rules
// and with criteria only it has, and the window when given, on one thread and on N (every core
// by default), and prints each run's peak resident set and the ratio of N threads to one.
// Memory should grow with the threads and the block size, never with the threads times a line.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace {

struct Options {
    std::string work, batch, window;
    unsigned threads = std::max(2u, std::thread::hardware_concurrency());
    std::size_t mib = 64;
};

void write_list(const std::string& path, std::string_view first_character, std::size_t mib) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        std::exit(1);
    }
    std::fwrite(first_character.data(), 1, first_character.size(), f);
    const std::string block(std::size_t{1} << 20, 'a');
    for (std::size_t i = 0; i < mib; ++i) std::fwrite(block.data(), 1, block.size(), f);
    std::fputs(".com\nb.com\n", f);
    for (int i = 0; i < 200000; ++i) std::fprintf(f, "x%d7qarn.com.cn\n", i);
    if (std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// The child's peak resident set in KiB, or -1 when it did not end well.
long peak_kib(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return -1;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {}
    // The batch command exits 1 when it kept nothing, which is no failure here.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) return -1;
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view key = argv[i];
        const std::string value = argv[i + 1];
        if (key == "--work")
            o.work = value;
        else if (key == "--batch")
            o.batch = value;
        else if (key == "--window")
            o.window = value;
        else if (key == "--threads")
            o.threads = static_cast<unsigned>(std::stoul(value));
        else if (key == "--mib")
            o.mib = std::stoul(value);
    }
    if (o.work.empty() || o.batch.empty()) {
        std::fputs(
            "usage: tarvolen_bench_long_line --work DIR --batch PROGRAM [--window PROGRAM] [--threads N] "
            "[--mib M]\n",
            stderr);
        return 2;
    }
    struct Code {
        const char* name;
        std::string_view character;
    };
    const Code codes[] = {{"GBK", "\xd6\xd0"}, {"UTF-8", "\xe4\xb8\xad"}};
    struct Road {
        const char* name;
        std::vector<std::string> options;  // for the batch command; empty for the window
    };
    std::vector<Road> roads = {
        {"batch, window's rules", {"--contains", "7qarn", "--kind", ".com.cn"}},
        {"batch, --no-digits", {"--no-digits"}},
        {"batch, --regex 国", {"--regex", "国"}},
    };
    if (!o.window.empty()) roads.push_back({"window, F1", {}});

    std::printf("peak memory, MB, first line of %zu MiB then 200,000 short lines (goal: %u threads under 1.5x one)\n",
                o.mib, o.threads);
    std::printf("  %-24s %-6s %12s %12s %8s\n", "road", "list", "1 thread", "threads", "ratio");
    const std::string output = o.work + "/long-line-out.txt";
    for (const Code& code : codes) {
        const std::string list = o.work + "/long-line-" + code.name + ".txt";
        write_list(list, code.character, o.mib);
        for (const Road& road : roads) {
            long peaks[2] = {0, 0};
            for (int k = 0; k < 2; ++k) {
                const std::string threads = std::to_string(k == 0 ? 1u : o.threads);
                std::vector<std::string> args;
                if (road.options.empty()) {
                    args = {o.window, "--threads", threads, "F1", list, output};
                } else {
                    args = {o.batch, "--threads", threads, "-o", output};
                    args.insert(args.end(), road.options.begin(), road.options.end());
                    args.push_back(list);
                }
                // No replace question for the window's driver to answer.
                ::unlink(output.c_str());
                peaks[k] = peak_kib(args);
            }
            if (peaks[0] < 0 || peaks[1] < 0) {
                std::printf("  %-24s %-6s %12s\n", road.name, code.name, "failed");
                continue;
            }
            std::printf("  %-24s %-6s %12.1f %12.1f %8.2f\n", road.name, code.name,
                        static_cast<double>(peaks[0]) / 1024.0, static_cast<double>(peaks[1]) / 1024.0,
                        static_cast<double>(peaks[1]) / static_cast<double>(peaks[0]));
        }
        ::unlink(list.c_str());
    }
    ::unlink(output.c_str());
    return 0;
}
